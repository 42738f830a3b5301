/*
 * Sorts command-line words in one left-to-right pass into positional arguments, option values and
 * a help flag, stopping at the first error. Values and flags share one map, where a flag is a key
 * with an empty list, so Has finds it but Value returns nothing. ParseDecimal turns a value's text
 * into a number within bounds.
 */
#include "core/Args.h"

#include <cmath>

namespace core {

std::optional<std::string> Args::Value(const std::string& name) const {
  const auto it = values.find(name);
  if (it == values.end() || it->second.empty()) {
    return std::nullopt;
  }
  return it->second.back();
}

std::vector<std::string> Args::All(const std::string& name) const {
  const auto it = values.find(name);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

Result<Args> ParseArgs(const std::vector<std::string>& words, const std::vector<OptionRule>& known) {
  Args args;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      args.help = true;
      continue;
    }
    // Only a word starting with "--" is split, at its first '=': "--a=b=c" is name "--a", value
    // "b=c". With npos, substr takes the whole word.
    const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, equals);
    const OptionRule* option = nullptr;
    for (const OptionRule& rule : known) {
      option = name == rule.name ? &rule : option;
    }
    if (option == nullptr) {
      return Error{"unknown option '" + name + "'"};
    }
    if (!option->repeatable && args.Has(name)) {
      return Error{name + " is given twice"};
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        return Error{name + " takes no value"};
      }
      // Creates the key with no values, which is how Has and the repeat check see a flag.
      args.values[name];
      continue;
    }
    if (equals != std::string::npos) {
      args.values[name].push_back(word.substr(equals + 1));
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it looks like, so "-5" can be a value.
      args.values[name].push_back(words[++i]);
    } else {
      return Error{name + " needs a value"};
    }
  }
  return args;
}

std::optional<double> ParseDecimal(std::string_view text, double low, double high) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", and a NaN would pass both range comparisons.
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace core
