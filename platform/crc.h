#pragma once
// The two checksums the archive formats and the transfer protocols share.
#include <cstddef>
#include <cstdint>

namespace mx {

// CRC-32 of ZIP, ARJ and ZMODEM (ISO 3309 / ITU-T V.42, reflected, initial
// value all ones, result inverted). Chain calls by passing the last result.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t previous = 0);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected), as XMODEM,
// YMODEM and ZMODEM's hex and binary-16 headers use it.
std::uint16_t Crc16Xmodem(const void* data, std::size_t size, std::uint16_t previous = 0);

}  // namespace mx
