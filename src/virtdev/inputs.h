#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ccu/itf/vdevices/parameter.h"
#include "lib/result.h"
#include "virtdev/link.h"

// The ways from a topic to the values of a channel. Each is a group of MASTER parameters, which its
// constructor adds, and a Subscribe for the link's start that does nothing if the topic is empty.
namespace ostrel::virtdev {

// Presses a key when a payload matches.
class PressInput {
 public:
  // `press` is "SHORT" or "LONG".
  PressInput(Link& link, const std::string& press);

  void Subscribe() const;

 private:
  Link& link_;
  const std::string& topic_;
  const std::string& pattern_;
  const std::int64_t& matcher_;
  ccu::itf::vdevices::BoolParameter& key_;
  std::string name_;
};

// Turns STATE on or off, by two patterns.
class StateInput {
 public:
  StateInput(Link& link, std::string_view topic_id, std::string_view on_id,
             std::string_view off_id);

  const std::string& Topic() const { return topic_; }

  // `noun` names the kind of channel in the log.
  void Subscribe(std::string_view noun) const;

 private:
  Link& link_;
  const std::string& topic_;
  const std::string& on_pattern_;
  const std::string& off_pattern_;
  const std::int64_t& matcher_;
};

// Extracts a number.
class NumberInput {
 public:
  struct Target {
    std::string subject;                                 // Names it in the log.
    std::function<Result<>(double)> set;                 // An error counts as a failed extraction.
    ccu::itf::vdevices::IntParameter* status = nullptr;  // Shows whether the last one succeeded.
    std::string_view warning_prefix;                     // Of the subject, if it did not.
  };

  // `prefix` begins the IDs of all its parameters.
  NumberInput(Link& link, const std::string& prefix, const std::string& topic_id = "TOPIC");

  const std::string& Topic() const { return topic_; }

  // False if the extractor cannot be made.
  bool Subscribe(const Target& target) const;

 private:
  Link& link_;
  const std::string& topic_;
  const std::string& pattern_;
  const std::int64_t& extractor_;
  const std::int64_t& group_;
};

// Logs an error if a channel would take its own commands for feedback.
bool Overlaps(const std::string& feedback_topic, const std::string& command_topic);

}  // namespace ostrel::virtdev
