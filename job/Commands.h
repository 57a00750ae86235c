#pragma once

#include <string_view>

namespace velmar {

// Command texts shared by the job writers, the direct commands and the print
// run. All of them are plain ASCII.
inline constexpr std::string_view DmplPenUp = "U";
inline constexpr std::string_view DmplPenDown = "D";
// The complete lines, blanks included. Every job starts with the header line
// and ends with the lift, the return to the origin and the trailer line; a
// stopped print sends the return and the trailer line only.
inline constexpr std::string_view DmplHeaderLine = ";:H ECN A U  ";        // two blanks at the end
inline constexpr std::string_view DmplLiftLine = "U0,10000 ";
inline constexpr std::string_view DmplStopReturn = "U0,0 ";
inline constexpr std::string_view DmplTrailerLine = "UF @    ";            // four blanks at the end

// The plotter set-up block: 20 commands, CR LF between them, none after the last.
inline constexpr std::string_view HpglHeader =
    "IN;\r\n"
    "VS32,1;\r\nVS32,2;\r\nVS32,3;\r\nVS32,4;\r\nVS32,5;\r\nVS32,6;\r\nVS32,7;\r\nVS32,8;\r\n"
    "WU0;\r\n"
    "PW0.350,1;\r\nPW0.350,2;\r\nPW0.350,3;\r\nPW0.350,4;\r\n"
    "PW0.350,5;\r\nPW0.350,6;\r\nPW0.350,7;\r\nPW0.350,8;\r\n"
    "SP1;\r\n"
    "LT;";
inline constexpr std::string_view HpglPenUp = "PU";
inline constexpr std::string_view HpglPenDown = "PD";
inline constexpr std::string_view HpglLineType = "LT;";
inline constexpr std::string_view HpglPenOff = "SP0;";

}  // namespace velmar
