#pragma once

// Whole numbers as picture files store them, read from bytes at any
// address.

#include <QtEndian>
#include <cstdint>

namespace velmar {

inline std::uint32_t Le16(const unsigned char* p) { return qFromLittleEndian<quint16>(p); }
inline std::uint32_t Le32(const unsigned char* p) { return qFromLittleEndian<quint32>(p); }
inline std::uint32_t Be16(const unsigned char* p) { return qFromBigEndian<quint16>(p); }
inline std::uint32_t Be32(const unsigned char* p) { return qFromBigEndian<quint32>(p); }

}  // namespace velmar
