/*
 * Parses the channel I/O text into configurations and answers bus and channel queries on them.
 * ParseChannelIoText splits the text at blanks, splits each token at its one dash, and hands each
 * side to ParseBuses. A token that fails at any step is skipped while later tokens still count,
 * and the list keeps the largest bus count seen on each side.
 */
#include "platform/framework/ChannelIo.h"

#include <cstdlib>
#include <string>

int32_t ChannelIoConfig::NBuses(ERoute direction) const {
  return static_cast<int32_t>((direction == kInput ? inputBuses : outputBuses).size());
}

int32_t ChannelIoConfig::NChansOnBus(ERoute direction, int32_t bus) const {
  const auto& buses = direction == kInput ? inputBuses : outputBuses;
  if (bus < 0 || static_cast<size_t>(bus) >= buses.size()) return 0;
  return buses[static_cast<size_t>(bus)];
}

int32_t ChannelIoConfig::TotalChannels(ERoute direction) const {
  int32_t total = 0;
  // The sum of the channel counts on that side; a side with no buses gives 0.
  for (int32_t n : direction == kInput ? inputBuses : outputBuses) total += n;
  return total;
}

namespace {
// "2.1" -> {2, 1}; false for anything that is not dot-separated whole numbers.
bool ParseBuses(const std::string& side, std::vector<int32_t>* buses) {
  // An empty side is refused, so "1-" and "-1" are skipped.
  if (side.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = side.find('.', start);
    const std::string part = side.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Each part must be 1 to 4 digits, so a sign, a space or an empty part as in "2..1" or "2."
    // fails, and four digits keep strtol well below overflow.
    if (part.empty() || part.size() > 4 || part.find_first_not_of("0123456789") != std::string::npos) return false;
    const int32_t channels = static_cast<int32_t>(std::strtol(part.c_str(), nullptr, 10));
    // A bus of 0 channels is accepted but not stored: "0-2" gives no input buses and one stereo
    // output.
    if (channels > 0) buses->push_back(channels);
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}
}  // namespace

ChannelIoList ParseChannelIoText(const char* text) {
  ChannelIoList list;
  const std::string all = text ? text : "";
  size_t pos = 0;
  while (pos < all.size()) {
    const size_t end = all.find(' ', pos);
    const std::string token = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? all.size() : end + 1;
    // Repeated blanks produce empty tokens, which are skipped.
    if (token.empty()) continue;
    const size_t dash = token.find('-');
    // Exactly one dash is required, so "2" and "1-1-1" are skipped.
    if (dash == std::string::npos || token.find('-', dash + 1) != std::string::npos) continue;
    // config belongs to this token, so buses stored before a later failure are thrown away with
    // it.
    ChannelIoConfig config;
    if (!ParseBuses(token.substr(0, dash), &config.inputBuses) ||
        !ParseBuses(token.substr(dash + 1), &config.outputBuses))
      continue;
    if (config.NBuses(kInput) > list.maxInputBuses) list.maxInputBuses = config.NBuses(kInput);
    if (config.NBuses(kOutput) > list.maxOutputBuses) list.maxOutputBuses = config.NBuses(kOutput);
    list.configs.push_back(std::move(config));
  }
  return list;
}
