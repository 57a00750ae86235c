/*
 * Builds the short fixed DM/PL command strings used outside a print (a test move, a pen-down
 * stroke from 0,0 to 0,1000, a calibration command). It sends any one of them through a single
 * open, write and close of the serial link.
 */
#include "link/DirectCommands.h"

#include "job/Commands.h"
#include "link/SerialLink.h"

namespace velmar {

namespace {
std::string HeaderAndBlank() { return std::string(DmplHeaderLine); }

// Every burn that ends in a return to the origin closes the job with the
// trailer and two more blanks.
void AppendLineAndClose(std::string& s) {
  s.append(DmplPenDown).append("0,0").append(" ");
  s.append(DmplPenDown).append("0,1000").append(" ");
  s.append(DmplPenUp).append("0,0");
  s.append(DmplTrailerLine);
}
}  // namespace

std::string TestCommand() {
  std::string s = HeaderAndBlank();
  s.append(DmplPenUp).append("0,0").append(" ");
  s.append(DmplPenUp).append("10000,10000").append(" ");
  s.append(DmplPenUp).append("0,0").append(" ");
  AppendLineAndClose(s);
  return s;
}

std::string Line1000Command() {
  std::string s = HeaderAndBlank();
  AppendLineAndClose(s);
  return s;
}

std::string CalibrationCommand(bool stopFlag) {
  std::string s = HeaderAndBlank();
  s.append(DmplPenDown).append("0,0").append(" ");
  // stopFlag picks the pen-up or pen-down prefix for "F0 @", and two separating spaces follow it.
  s.append(stopFlag ? DmplPenUp : DmplPenDown).append("F0 @").append(" ").append(" ");
  return s;
}

void SendDirectCommand(SerialLink& link, const QString& portName, std::string_view command) {
  link.setPortName(portName);
  link.open();
  // On a port error the link is abandoned rather than closed and the error is rethrown; close()
  // only follows a write that succeeded.
  try {
    link.write(command);
  } catch (const EComPort&) {
    link.abandon();
    throw;
  }
  link.close();
}

}  // namespace velmar
