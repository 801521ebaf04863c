// Fixed notation with six decimals, worked out from the exact binary value of the double, so that a value exactly
// half-way between two six-decimal values is rounded away from zero (the C library rounds it to even).

#include "writers/writers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kobu {
namespace {

constexpr std::uint64_t million = 1000000;

// Writes v in decimal. Gives the end.
char* write_unsigned(char* out, std::uint64_t v) { return std::to_chars(out, out + 20, v).ptr; }

// Writes v as exactly `width` digits, zeros in front. Gives the end.
char* write_digits(char* out, std::uint64_t v, std::ptrdiff_t width) {
  char digits[20];
  const std::ptrdiff_t count = std::to_chars(digits, digits + sizeof digits, v).ptr - digits;
  std::memset(out, '0', static_cast<std::size_t>(width - count));
  std::memcpy(out + width - count, digits, static_cast<std::size_t>(count));
  return out + width;
}

char* write_literal(char* out, const char* text) {
  while (*text != '\0') {
    *out++ = *text++;
  }
  return out;
}

// mantissa * 2^exponent with exponent >= 0: a whole number of up to 1024 bits, written in full.
char* write_whole_number(char* out, std::uint64_t mantissa, int exponent) {
  std::uint32_t limbs[35] = {}; // little-endian base 2^32; 53 + 971 bits need 32, and the shift spills into a 33rd
  const int word = exponent / 32;
  const int bit = exponent % 32;
  const std::uint64_t low = mantissa << bit;                        // bits 0 to 63 of the shifted mantissa
  const std::uint64_t high = bit == 0 ? 0 : mantissa >> (64 - bit); // the bits that fall off the top
  limbs[word] = static_cast<std::uint32_t>(low);
  limbs[word + 1] = static_cast<std::uint32_t>(low >> 32);
  limbs[word + 2] = static_cast<std::uint32_t>(high);
  int used = word + 3;

  std::uint32_t chunks[40]; // base 10^9, least significant first
  int chunk_count = 0;
  while (used > 0) {
    std::uint64_t remainder = 0;
    for (int i = used - 1; i >= 0; --i) {
      const std::uint64_t current = remainder << 32 | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / 1000000000);
      remainder = current % 1000000000;
    }
    chunks[chunk_count++] = static_cast<std::uint32_t>(remainder);
    while (used > 0 && limbs[used - 1] == 0) {
      --used;
    }
  }
  out = write_unsigned(out, chunks[--chunk_count]);
  while (chunk_count > 0) {
    out = write_digits(out, chunks[--chunk_count], 9);
  }
  return out;
}

// mantissa * 2^-shift with 0 < shift: the value times a million, rounded half up, written with six decimals.
char* write_fraction(char* out, std::uint64_t mantissa, int shift) {
  std::uint64_t whole = 0;
  std::uint64_t decimals = 0;
  // mantissa * 10^6 < 2^73, so from a shift of 74 on the value times a million is below one half and rounds to 0.
  if (shift < 74) {
    // scaled = mantissa * 10^6 + 2^(shift - 1), in two 64-bit halves.
    const std::uint64_t low_product = (mantissa & 0xFFFFFFFF) * million;
    const std::uint64_t high_product = (mantissa >> 32) * million;
    std::uint64_t lo = low_product + (high_product << 32);
    std::uint64_t hi = (high_product >> 32) + (lo < low_product ? 1 : 0);
    const int half = shift - 1;
    if (half < 64) {
      const std::uint64_t before = lo;
      lo += std::uint64_t{1} << half;
      hi += lo < before ? 1 : 0;
    } else {
      hi += std::uint64_t{1} << (half - 64);
    }
    // rounded = scaled >> shift, below 2^73.
    const std::uint64_t rounded_lo = shift < 64 ? (lo >> shift | hi << (64 - shift)) : hi >> (shift - 64);
    const std::uint64_t rounded_hi = shift < 64 ? hi >> shift : 0;
    // whole = rounded / 10^6 and decimals = rounded % 10^6, by long division in base 2^32.
    const std::uint64_t top = rounded_hi << 32 | rounded_lo >> 32; // below 2^41
    const std::uint64_t top_quotient = top / million;
    const std::uint64_t bottom = (top % million) << 32 | (rounded_lo & 0xFFFFFFFF);
    whole = top_quotient << 32 | bottom / million;
    decimals = bottom % million;
  }
  out = write_unsigned(out, whole);
  *out++ = '.';
  return write_digits(out, decimals, 6);
}

// The common case, 4 <= magnitude < 2^31, in 64-bit arithmetic alone. There the fraction is k / 2^q with q <= 50,
// and k * 10^6 / 2^q = k * 15625 / 2^(q - 6): k is below 2^q, so k * 15625 plus the half 2^(q - 7) that rounds it
// stays below 2^64.
char* write_moderate(char* out, double magnitude, int unbiased_exponent) {
  // Both below 2^63, so that the conversions need no test for the sign bit.
  auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(magnitude));
  const double fraction = magnitude - static_cast<double>(whole); // exact
  const int q = 52 - unbiased_exponent;
  const std::uint64_t scale_bits = static_cast<std::uint64_t>(1023 + q) << 52;
  double scale;
  std::memcpy(&scale, &scale_bits, sizeof scale);                                         // 2^q
  const auto k = static_cast<std::uint64_t>(static_cast<std::int64_t>(fraction * scale)); // exact
  std::uint64_t decimals = (k * 15625 + (std::uint64_t{1} << (q - 7))) >> (q - 6);
  if (decimals == million) { // rounded up into the whole part
    ++whole;
    decimals = 0;
  }
  out = write_unsigned(out, whole);
  *out++ = '.';
  return write_digits(out, decimals, 6);
}

// Writes the value as fixed6 prints it; gives the number of characters written, at most fixed6_capacity.
std::size_t format_fixed6(double value, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased_exponent = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);

  char* end = out;
  if (biased_exponent == 0x7FF) {
    if (mantissa != 0) {
      return static_cast<std::size_t>(write_literal(out, "nan") - out);
    }
    return static_cast<std::size_t>(write_literal(out, negative ? "-inf" : "inf") - out);
  }
  if (negative) {
    *end++ = '-';
  }
  if (biased_exponent >= 1023 + 2 && biased_exponent < 1023 + 31) {
    double magnitude = value;
    std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
    return static_cast<std::size_t>(write_moderate(end, magnitude, biased_exponent - 1023) - out);
  }
  // |value| = mantissa * 2^exponent
  int exponent = -1074;
  if (biased_exponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased_exponent - 1075;
  }
  if (exponent >= 0) {
    end = write_whole_number(end, mantissa, exponent);
    end = write_literal(end, ".000000");
  } else {
    end = write_fraction(end, mantissa, -exponent);
  }
  return static_cast<std::size_t>(end - out);
}

} // namespace

double Fixed6::value(double unprinted) const {
  const std::string_view printed = text();
  const bool negative = !printed.empty() && printed[0] == '-';
  std::uint64_t millionths = 0;
  int count = 0;
  for (const char c : printed.substr(negative ? 1 : 0)) {
    if (c == '.') {
      continue;
    }
    if (c < '0' || c > '9' || ++count > 15) {
      return unprinted;
    }
    millionths = millionths * 10 + static_cast<std::uint64_t>(c - '0');
  }
  const double magnitude = static_cast<double>(millionths) / 1e6;
  return negative ? -magnitude : magnitude;
}

Fixed6 fixed6(double value) {
  Fixed6 number;
  number.size = format_fixed6(value, number.digits);
  return number;
}

Fixed6 fixed6(std::int32_t whole) {
  Fixed6 number;
  number.size = format_decimal(whole, number.digits);
  std::memcpy(number.digits + number.size, ".000000", 7);
  number.size += 7;
  return number;
}

std::size_t format_decimal(std::int32_t value, char* out) {
  return static_cast<std::size_t>(std::to_chars(out, out + decimal_capacity, value).ptr - out);
}

} // namespace kobu

namespace kobu {

std::optional<std::int64_t> whole_metres(double metres) {
  if (!std::isfinite(metres) || std::abs(metres) >= 1e15) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::round(metres));
}

} // namespace kobu
