/*
 * Answers requests for files on disk. The handler unescapes the URL path, refuses what it cannot
 * use, cleans the rest and joins it to the directory, in that order, because cleaning has to see
 * the final characters. What lies at the resulting path then decides between a file, an index
 * page, a redirect and an error. SendFile has the whole content in memory before it sends a
 * status, so a failed read can still be answered with 403 or 500.
 */
#include "lib/http/static_files.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <tuple>
#include <utility>

#include "lib/fs/file.h"
#include "lib/text/path.h"
#include "lib/text/strings.h"

namespace ostrel::http {
namespace {

constexpr auto kContentTypes = std::to_array<std::pair<std::string_view, std::string_view>>({
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/x-icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},
});

// The extension includes its dot, as the table's entries do, and case does not matter: "APP.JS"
// gives ".JS" and matches ".js". A name such as ".css" counts as having no extension and gets the
// fallback.
std::string_view ContentType(const std::filesystem::path& file) {
  const std::string extension = file.extension();
  for (const auto& [known, type] : kContentTypes) {
    if (text::EqualFoldASCII(known, extension)) {
      return type;
    }
  }
  return "application/octet-stream";
}

void SendFile(ResponseWriter& writer, const std::filesystem::path& file) {
  std::error_code ignored;
  // With an error code the check does not throw; a path that cannot be examined is answered as not
  // found.
  if (!std::filesystem::is_regular_file(file, ignored)) {
    NotFound(writer);
  } else if (const auto content = fs::ReadFile(file)) {
    writer.headers.Set("Content-Type", ContentType(file));
    std::ignore = writer.Send(200, *content);
  } else {
    const int status = content.error().Is(std::errc::permission_denied) ? 403 : 500;
    writer.SendText(status, ReasonPhrase(status));
  }
}

}  // namespace

Handler StaticFiles(std::string prefix, std::string directory) {
  return [prefix = std::move(prefix), directory = std::move(directory)](ResponseWriter& writer,
                                                                        const Request& request) {
    const auto path = text::PathUnescape(request.EscapedPath());
    // System calls end a name at the first NUL, so "a.html%00.png" would open a.html.
    if (!path || path->find('\0') != std::string::npos) {
      writer.SendText(400, "invalid URL path");
      return;
    }
    // Cleaning an absolute path, after its escapes are gone, leaves no ".." in it.
    const std::filesystem::path file =
        directory + text::CleanPath(fmt::format("/{}", text::TrimPrefix(*path, prefix)));
    // The redirect adds nothing to the content but matters for relative links: from "/docs" a
    // browser resolves "a.css" to "/a.css", from "/docs/" to "/docs/a.css".
    if (std::error_code ignored; !std::filesystem::is_directory(file, ignored)) {
      SendFile(writer, file);
    } else if (path->ends_with('/')) {
      SendFile(writer, file / "index.html");
    } else {
      RedirectToDirectory(writer, request);
    }
  };
}

}  // namespace ostrel::http
