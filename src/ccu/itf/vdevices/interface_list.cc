#include "ccu/itf/vdevices/interface_list.h"

#include <optional>
#include <vector>

#include "ccu/itf/vdevices/log.h"
#include "lib/fs/file.h"
#include "lib/net/url_host.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

constexpr mode_t kFileMode = 0644;
constexpr size_t kNowhere = std::string_view::npos;

struct Span {
  size_t begin;
  size_t end;
};

std::string Escape(std::string_view raw) {
  return text::ReplaceAll(text::ReplaceAll(text::ReplaceAll(raw, "&", "&amp;"), "<", "&lt;"), ">",
                          "&gt;");
}

// The first stretch at or behind `from` that begins with `open` and ends with `close`.
std::optional<Span> Find(std::string_view xml, size_t from, std::string_view open,
                         std::string_view close) {
  const size_t begin = xml.find(open, from);
  const size_t end = begin == kNowhere ? kNowhere : xml.find(close, begin + open.size());
  return end == kNowhere ? std::nullopt : std::optional(Span{begin, end + close.size()});
}

// Keeps the positions of all else.
std::string BlankOutComments(std::string xml) {
  for (size_t from = 0; const auto comment = Find(xml, from, "<!--", "-->");) {
    from = comment->end;
    const size_t size = comment->end - comment->begin;
    xml.replace(comment->begin, size, size, ' ');
  }
  return xml;
}

std::vector<Span> FindEntries(std::string_view xml, std::string_view name) {
  std::vector<Span> entries;
  for (size_t from = 0; const auto entry = Find(xml, from, "<ipc>", "</ipc>");) {
    from = entry->end;
    const std::string_view element = xml.substr(entry->begin, entry->end - entry->begin);
    if (text::TrimSpace(text::Cut(text::Cut(element, "<name>").after, "</name>").before) == name) {
      entries.push_back(*entry);
    }
  }
  return entries;
}

}  // namespace

Result<std::string> InterfaceURL(std::string_view ccu_addr, std::int64_t port,
                                 std::string_view path) {
  if (const auto callable = net::CheckURLHost(ccu_addr); !callable) {
    return Errorf("CCU.Address {} cannot be called: {}", text::Quote(ccu_addr), callable.error());
  }
  const bool bare_ipv6 = text::Contains(ccu_addr, ":") && !ccu_addr.starts_with('[');
  const std::string host = ccu_addr.empty() ? std::string("127.0.0.1")
                           : bare_ipv6      ? fmt::format("[{}]", ccu_addr)
                                            : std::string(ccu_addr);
  return fmt::format("xmlrpc://{}:{}{}", host, port, path);
}

Result<> AddToInterfaceList(const std::string& path, const InterfaceEntry& entry) {
  ASSIGN_OR_RETURN(const std::string before, fs::ReadFile(path));
  const std::string name = Escape(entry.name);
  const std::string element =
      fmt::format("<ipc>\n\t \t<name>{}</name>\n\t \t<url>{}</url>\n\t \t<info>{}</info>\n\t</ipc>",
                  name, Escape(entry.url), Escape(entry.info));
  const std::string lines = fmt::format("\t{}\n", element);
  kLog.Trace("Inserting into {}: {}", path, lines);

  const std::string markup = BlankOutComments(before);
  const size_t list_end = markup.find("</interfaces>");
  if (list_end == kNowhere) {
    return Errorf("Invalid file format: {}", path);
  }
  std::string after = before;
  std::vector<Span> namesakes = FindEntries(markup.substr(0, list_end), name);
  if (namesakes.empty()) {
    after.insert(list_end, lines);
  }
  for (; !namesakes.empty(); namesakes.pop_back()) {
    const auto [begin, end] = namesakes.back();
    after.replace(begin, end - begin, namesakes.size() == 1 ? element : "");
  }
  return after == before ? Result<>() : fs::ReplaceFile(path, after, kFileMode);
}

}  // namespace ostrel::ccu::itf::vdevices
