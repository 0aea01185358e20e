#include "main/log_buffer.h"

#include <fcntl.h>

#include <memory>
#include <tuple>
#include <utility>

#include "lib/fs/file.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::main {
namespace {

constexpr size_t kMaxLines = 500;
constexpr size_t kMaxLineSize = 250;

LogBuffer::Message ToMessage(std::string_view line) {
  const text::CutText time = text::Cut(line, "|");
  const text::CutText level = text::Cut(time.after, "|");
  const text::CutText name = text::Cut(level.after, "|");
  const auto trimmed = [](std::string_view field) { return std::string(text::TrimSpace(field)); };
  return {std::string(time.before), trimmed(level.before), trimmed(name.before),
          trimmed(name.after)};
}

}  // namespace

LogBuffer::LogBuffer()
    : previous_(logging::SetWriter(WriterInFrontOf(logging::WriteToStandardError))) {}

LogBuffer::~LogBuffer() { logging::SetWriter(std::move(previous_)); }

Result<> LogBuffer::WriteToFile(const std::string& path) {
  ASSIGN_OR_RETURN(auto opened, fs::File::Open(path, O_WRONLY | O_APPEND | O_CREAT, 0644));
  const auto file = std::make_shared<fs::File>(std::move(opened));
  logging::SetWriter(
      WriterInFrontOf([file](std::string_view line) { std::ignore = file->Write(line); }));
  return {};
}

std::vector<LogBuffer::Message> LogBuffer::Messages() const {
  std::vector<Message> messages;
  const auto lines = lines_.Lock();
  for (const std::string& line : *lines) {
    messages.push_back(ToMessage(line));
  }
  return messages;
}

logging::Writer LogBuffer::WriterInFrontOf(logging::Writer next) {
  return [this, next = std::move(next)](std::string_view line) {
    next(line);
    const auto lines = lines_.Lock();
    lines->push_front(fmt::format("{}{}", line.substr(0, kMaxLineSize),
                                  line.size() > kMaxLineSize ? "\u2026" : ""));
    if (lines->size() > kMaxLines) {
      lines->pop_back();
    }
  };
}

}  // namespace ostrel::main
