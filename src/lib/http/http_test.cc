/*
 * Tests the HTTP server, request helpers, mux, static files, frame policy and client. Server tests
 * talk raw bytes to an HttpPeer, mostly one that runs Echo, so that they see the exact framing and
 * can send malformed requests. Client tests turn this round: Post talks to a TcpPeer that replies
 * with fixed bytes or stays silent. Waits that should succeed are mostly bounded by kPatience,
 * while limits under test are a few milliseconds long.
 */
#include "lib/testing/http.h"

#include <array>
#include <latch>
#include <stdexcept>
#include <tuple>

#include "lib/http/client.h"
#include "lib/http/frame_ancestors.h"
#include "lib/http/mux.h"
#include "lib/http/site.h"
#include "lib/http/static_files.h"
#include "lib/net/dial.h"
#include "lib/testing/eventually.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"
#include "lib/text/strings.h"

namespace ostrel::http {
namespace {

using namespace std::chrono_literals;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using testing::HttpPeer;
using testing::kPatience;
using ::testing::MatchesRegex;
using ::testing::StartsWith;
using testing::Succeeds;

// Answers with the target followed by the body, so that a reply shows which request it belongs to:
// PUT /a with body "x" gives "/ax". A body over 10 bytes or one that cannot be read gives 400 with
// the error as text, and "/throw" tests what the server does with an exception.
void Echo(ResponseWriter& writer, Request& request) {
  if (request.target == "/throw") {
    throw std::runtime_error("broken");
  }
  const auto body = request.read_body(10);
  std::ignore =
      writer.Send(body ? 200 : 400, body ? request.target + *body : body.error().Message());
}

// Connects and sends the given bytes, which may be only a part of a request or none, and leaves
// the connection open for the caller to go on with.
std::unique_ptr<net::Conn> Open(const HttpPeer& peer, std::string_view sent) {
  auto conn = net::Dial({}, peer.Address()).value();
  EXPECT_THAT(conn->Write(sent, net::After(kPatience)), Succeeds());
  return conn;
}

// Returns what a single read delivers, at most 1024 bytes, and an empty string if the read fails.
// Unlike reading to the end, this works while the server keeps the connection open.
std::string ReadSome(net::Conn& conn) {
  std::array<char, 1024> buffer{};
  return {buffer.data(), conn.Read(buffer, net::After(kPatience)).value_or(0U)};
}

TEST(Server, SpeaksBothVersions) {
  const testing::LogCapture log;
  const HttpPeer peer(Echo);
  // Each pattern must match everything the server sends, so its end matters too. The first ends
  // with "/a" because a plain HTTP/1.0 connection closes after one answer and the second request
  // gets none. In the third, the line break after the body is skipped and the absolute target is
  // reduced to "/b". HEAD announces the 4 bytes of "/abc" without sending them. After an exception
  // the connection goes on to "/b", but after a transfer coding that is refused it does not.
  const std::pair<std::string, const char*> cases[] = {
      {"GET /a HTTP/1.0\r\n\r\nGET /b HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK.*Length: 2\r\n\r\n/a"},
      {"GET /a HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /b HTTP/1.0\r\n\r\n",
       ".*keep-alive.*/aHTTP.*/b"},
      {"PUT /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nx\r\nGET http://h/b HTTP/1.1\r\n\r\n",
       ".*\n/axHTTP.*\n/b"},
      {"PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n",
       ".*/abc"},
      {"HEAD /abc HTTP/1.1\r\n\r\n", ".*Content-Length: 4\r\n\r\n"},
      {"GET /throw HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n", "HTTP/1.1 500 .*/b"},
      {"PUT / HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\nGET /b HTTP/1.1\r\n\r\n",
       "HTTP/1.1 400 .*Bad Request\n"},
      {"nonsense\r\n\r\n", "HTTP/1.1 400 .*"},
      {"PUT / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", "HTTP/1.1 400 .*unexpected EOF"},
      {"GET / HTTP/1.1\r\nX: " + std::string(1 << 20, 'x'), "HTTP/1.1 431 .*"},
      {"PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(1 << 20, 'x'),
       "HTTP/1.1 400 .*too large"},
      {"PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nb\r\n01234567890\r\n0\r\n\r\n",
       "HTTP/1.1 400 .*body too large"},
      {"PUT / HTTP/1.1\r\nContent-Length: 9000000\r\n\r\n" + std::string(9'000'000, 'x'),
       "HTTP/1.1 400 .*body too large"}};
  for (const auto& [request, response] : cases) {
    // Some requests are megabytes long, so a failure shows only their beginning.
    EXPECT_THAT(peer.Exchange(request), MatchesRegex(response)) << request.substr(0, 80);
  }
  // The client sees just a 500, so the exception's text must be found in the log, once for the one
  // request to "/throw".
  EXPECT_EQ(log.Count("broken"), 1);
}

TEST(Server, AsksForAnExpectedBody) {
  const HttpPeer peer(Echo);
  const auto conn =
      Open(peer, "PUT / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n");
  // Only the head has been sent so far. The server has to answer it before the body comes, or both
  // sides would wait for each other.
  EXPECT_EQ(ReadSome(*conn), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_THAT(conn->Write("x", net::kNoDeadline), Succeeds());
  EXPECT_THAT(ReadSome(*conn), EndsWith("/x"));
}

// The time limit for a head must run only while one is arriving. A connection that has had its
// answer may rest for longer.
TEST(Server, EndsABegunHeadButNotAnIdleConnection) {
  const HttpPeer peer(Echo, "127.0.0.1:0", {.head = 50ms});
  const auto idle = Open(peer, "GET /a HTTP/1.1\r\n\r\n");
  EXPECT_THAT(ReadSome(*idle), EndsWith("/a"));

  std::array<char, 1> byte{};
  // This head never ends, so the server closes the connection after the 50 ms. Waiting for that
  // also keeps the idle connection quiet for about as long as the limit, before its next request.
  EXPECT_THAT(Open(peer, "GET /")->Read(byte, net::After(kPatience)), Fails("EOF"));
  ASSERT_THAT(idle->Write("GET /b HTTP/1.1\r\n\r\n", net::kNoDeadline), Succeeds());
  EXPECT_THAT(ReadSome(*idle), EndsWith("/b"));
}

TEST(Server, ShutdownWaitsForRequestsOnly) {
  // Counts the two handlers that must be running before the shutdown starts: the upgraded one and
  // the busy one. Both latches are declared before the peer, whose handler uses them, and so
  // outlive it.
  std::latch running(2);
  std::latch release(1);
  HttpPeer peer([&](ResponseWriter& writer, Request& request) {
    if (request.target == "/upgrade") {
      const auto upgraded = writer.SwitchProtocols();
      // Bytes that arrived together with the head belong to the new protocol and must be handed
      // over, not lost.
      EXPECT_EQ(upgraded->received, "early");
      running.count_down();
      // Returns only when the connection ends. The client never closes it, so the shutdown has to.
      testing::ReadToEnd(upgraded->conn);
    } else {
      running.count_down();
      release.wait();
      writer.SendText(200, "done");
    }
  });
  // Sends nothing at all and stays open to the end of the test, so the shutdown must not wait for
  // it.
  const auto idle = Open(peer, "");
  const auto upgraded = Open(peer, "GET /upgrade HTTP/1.1\r\n\r\nearly");
  const auto busy = Open(peer, "GET / HTTP/1.1\r\n\r\n");
  running.wait();

  // The busy handler still waits for its release, so this short shutdown has to fail. The next one
  // finishes the job.
  EXPECT_FALSE(peer.Shutdown(10ms));
  release.count_down();
  EXPECT_THAT(peer.Shutdown(kPatience), Succeeds());
  EXPECT_THAT(testing::ReadToEnd(*upgraded), StartsWith("HTTP/1.1 101 "));
  // The request that was running gets its full answer, and is told that the connection will not be
  // used again.
  EXPECT_THAT(testing::ReadToEnd(*busy), AllOf(HasSubstr("Connection: close"), EndsWith("done\n")));
}

TEST(Server, PutsItsOwnFieldsOnEveryAnswer) {
  const testing::LogCapture log;
  Headers always;
  // The handler below sets the same field under another spelling, and the server's value has to
  // win.
  always.Set("X-Policy", "server's");
  const HttpPeer peer(
      [](ResponseWriter& writer, Request& request) {
        writer.headers.Set("x-policy", "handler's");
        Echo(writer, request);
      },
      "127.0.0.1:0", {}, always);
  // A served request, one whose handler throws, a malformed head and a target without a leading
  // slash: answers that the handler did not write need the field as well.
  for (const char* request : {"GET /a HTTP/1.1\r\n\r\n", "GET /throw HTTP/1.0\r\n\r\n",
                              "nonsense\r\n\r\n", "GET a HTTP/1.1\r\n\r\n"}) {
    const std::string answer = peer.Exchange(request);
    EXPECT_THAT(answer, HasSubstr("\r\nX-Policy: server's\r\n")) << request;
    // One occurrence of the word splits the answer into two parts, so the field is there once.
    EXPECT_EQ(text::Split(answer, "Policy").size(), 2) << answer;
  }
}

TEST(Request, DecodesQueryAndLogin) {
  // "1+%32" decodes to "1 2". The value "%zz" is no valid escape, so that pair is dropped. "%61"
  // is an escaped "a" without "=", which counts as an empty value.
  Request request{.target = "/p?a=1+%32&a=%zz&b=x&%61&a=3"};
  EXPECT_THAT(request.QueryValues("a"), ElementsAre("1 2", "", "3"));
  request.headers.Set("authorization", "basic dTpwOnE=");
  EXPECT_EQ(request.BasicAuth()->user, "u");
  // Only the first colon separates the user from the password, which may contain more of them.
  EXPECT_EQ(request.BasicAuth()->password, "p:q");
  // No data, nothing but padding, invalid characters, a login without a colon and another scheme.
  for (const char* field : {"Basic", "Basic ====", "Basic !!!!", "Basic dXNlcg==", "Bearer dTpw"}) {
    request.headers.Set("Authorization", field);
    EXPECT_FALSE(request.BasicAuth()) << field;
  }
}

TEST(Request, TellsABrowserAndThePageThatMadeIt) {
  using Fields = std::vector<Headers::Field>;
  // One set of request fields with the results expected from FromBrowser, ShowsOwnOrTrustedPage
  // and PageOrigin, in this order.
  struct Case {
    Fields fields;
    bool browser;
    bool own_or_trusted;
    std::string_view origin;
    // Whether the request came over TLS. It has a default so that the many plain cases can leave
    // it out.
    bool secure = false;
  };
  // "*", "null" and the empty string are listed on purpose: a request whose Origin is "null" or
  // empty must not count as trusted because of them.
  const std::array<std::string, 5> trusted = {"http://P:80/", "*", "null", "", "http://q:8080"};
  const Case cases[] = {
      {{}, false, false, ""},
      {{{"User-Agent", "curl/8.5.0"}}, false, false, ""},
      {{{"User-Agent", "Python-urllib/3.11"}}, false, false, ""},
      {{{"User-Agent", "Mozilla/5.0 (X11; Linux x86_64)"}, {"Host", "h:81"}}, true, false, ""},
      {{{"Upgrade-Insecure-Requests", "1"}}, true, false, ""},
      {{{"Sec-Fetch-Mode", "navigate"}}, true, false, ""},
      {{{"Sec-Fetch-Dest", "image"}}, true, false, ""},
      {{{"Sec-Fetch-Site", "none"}}, true, false, ""},
      {{{"Sec-Fetch-Site", "Same-Origin"}, {"Origin", "null"}}, true, true, "null"},
      {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://q:8080"}},
       true,
       true,
       "http://q:8080"},
      // A listed origin counts only as written, as for the CORS filter.
      {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://p"}}, true, false, "http://p"},
      {{{"Origin", "http://P:80/"}}, true, true, "http://P:80/"},
      {{{"Origin", "http://Q:8080"}}, true, false, "http://Q:8080"},
      {{{"Sec-Fetch-Site", "same-site"}, {"Referer", "http://h:2"}}, true, false, "http://h:2"},
      // What a redirect leaves: the browser tells another site, and the Referer names this one.
      {{{"Sec-Fetch-Site", "cross-site"}, {"Host", "h"}, {"Referer", "http://h/"}},
       true,
       false,
       "http://h"},
      {{{"Host", "h:81"}, {"Referer", "http://h:81/ui/panel.html"}}, true, false, "http://h:81"},
      {{{"Host", "h:81"}, {"Referer", "http://h:81/ui/"}}, true, false, "http://h:81", true},
      {{{"Host", "h:81"}, {"Referer", "https://h:81/ui/"}}, true, false, "https://h:81", true},
      {{{"Sec-Fetch-Site", "none"}, {"Host", "h"}, {"Referer", "https://h/"}},
       true,
       false,
       "https://h",
       true},
      {{{"Host", "H:80"}, {"Origin", "http://h"}}, true, true, "http://h"},
      {{{"Host", "h"}, {"Origin", "https://h:443"}}, true, true, "https://h:443", true},
      {{{"Host", "h:81"}, {"Referer", "http://h:82/"}}, true, false, "http://h:82"},
      {{{"Host", "h.x:81"}, {"Referer", "http://n.x:81/"}}, true, false, "http://n.x:81"},
      {{{"Host", "h:81"}, {"Referer", "http://h:81@evil/"}}, true, false, "http://h:81@evil"},
      {{{"Host", "h"}, {"Origin", "null"}, {"Referer", "http://h/"}}, true, false, "null"},
      {{{"Host", "h"}, {"Origin", ""}}, true, false, ""},
      {{{"Referer", "page.html"}}, true, false, ""},
      {{{"Referer", "http://p/a?b#c"}}, true, false, "http://p"},
      {{{"Origin", "http://p:8080"}}, true, false, "http://p:8080"},
      {{{"Origin", "https://p"}}, true, false, "https://p"},
      {{{"Host", "[::1]:81"}, {"Origin", "http://[::1]:81"}}, true, true, "http://[::1]:81"},
      {{{"Host", "[::1]:81"}, {"Referer", "http://[::2]:81"}}, true, false, "http://[::2]:81"},
  };
  for (const auto& [fields, browser, own_or_trusted, origin, secure] : cases) {
    Request request{.secure = secure};
    for (const auto& [name, value] : fields) {
      request.headers.Add(name, value);
    }
    // The cases have no names, so a failure prints the fields instead.
    const std::string shown = ::testing::PrintToString(fields) + (secure ? " over TLS" : "");
    EXPECT_EQ(FromBrowser(request), browser) << shown;
    EXPECT_EQ(ShowsOwnOrTrustedPage(request, trusted), own_or_trusted) << shown;
    EXPECT_EQ(PageOrigin(request), origin) << shown;
  }
}

TEST(Request, ComparesOriginsWhole) {
  EXPECT_TRUE(SameOrigin("HTTP://[::1]:080", "http://[::1]"));
  // An empty port means the default too.
  EXPECT_TRUE(SameOrigin("http://a:", "http://a:80"));
  EXPECT_FALSE(SameOrigin("http://a", "https://a"));
  // A final dot makes another host, even though the ports agree.
  EXPECT_FALSE(SameOrigin("http://a", "http://a.:80"));
  EXPECT_TRUE(SameOrigin("x-app://a", "x-app://a"));
  // This scheme has no known default port, so an origin without a port equals only another one
  // without.
  EXPECT_FALSE(SameOrigin("x-app://a", "x-app://a:1"));
  // None of these names an origin, so none equals itself.
  for (const char* text :
       {"", "*", "null", "http://", "http://:80", "http://a:+80", "http://a:65536", "http://a:b",
        "http://a:1:2", "http://[::1", "http://[::1]x", "a"}) {
    EXPECT_FALSE(SameOrigin(text, text)) << text;
  }
}

TEST(FrameAncestors, NamesOnlyOriginsOfThePortsSchemeAsBrowsersSendThem) {
  // Just the first four entries are to be accepted, two for each scheme. The others each break one
  // rule, such as upper case, a default port, a leading zero or a character that would end the
  // entry.
  const std::vector<std::string> origins = {
      "http://panel.home.example:8080", "https://192.168.0.5", "http://a-b.example",
      "https://dash.example:8443",
      // No browser sends these, or they would change the policy or the header.
      "*", "null", "", "http://", "http://:81", "HTTP://upper.example", "http://Upper.example",
      "http://slash.example/", "http://default.example:80", "https://default.example:443",
      "http://zero.example:081", "http://plus.example:+81", "http://big.example:65536",
      "http://empty.example:", "http://dot.example.", "http://a..b", "http://[::1]:81",
      "http://user@host.example", "ftp://file.example", "http://a.example b.example",
      "http://a.example;script-src *", "http://a.example,*", "http://a.example\r\nX-Injected: 1",
      "HTTPS://upper.example", "https//colon.example", "httpss://s.example"};
  // An http: entry would let its https: twin frame the HTTPS port's pages too.
  const struct {
    std::vector<std::string> origins;
    std::string_view scheme;
    std::string_view policy;
  } cases[] = {
      {{}, "http", "frame-ancestors 'self'"},
      {{}, "https", "frame-ancestors 'self'"},
      {origins, "http", "frame-ancestors 'self' http://panel.home.example:8080 http://a-b.example"},
      {origins, "https", "frame-ancestors 'self' https://192.168.0.5 https://dash.example:8443"},
  };
  // The same list goes through both schemes, and each result must hold only the entries of its
  // own, in the order of the list.
  for (const auto& [listed, scheme, policy] : cases) {
    EXPECT_EQ(FrameAncestors(listed, scheme), policy) << scheme;
  }
}

TEST(Mux, RoutesAndKeepsStaticFilesInTheirDirectory) {
  const testing::ScratchDir dir;
  // Lies beside the served directory, so a path that climbs out of "ui" would find it.
  dir.Write("secret", "secret");
  dir.Write("ui/index.html", "home");
  dir.Write("ui/a b/app.js", "script");
  Mux mux;
  const HttpPeer peer(std::bind_front(&Mux::ServeHTTP, &mux));
  ASSERT_THAT(mux.Handle("/ui/", StaticFiles("/ui", dir.Path("ui"))), Succeeds());
  ASSERT_THAT(mux.Handle("/echo", Echo), Succeeds());
  // A pattern can be registered only once.
  EXPECT_FALSE(mux.Handle("/echo", Echo));

  // A directory without its final slash is redirected by a relative Location, which keeps the
  // escapes of the request: "a%20b" stays as it is. A directory without an index page gives 404,
  // and so do both ways of climbing out, plain and escaped. An escaped NUL is a bad request.
  const std::pair<const char*, const char*> cases[] = {
      {"/echo?x", ".* 200 .*/echo\\?x"},
      {"/echo/x", ".* 404 .*"},
      {"/ui", ".* 301 .*Location: ./ui/\r.*"},
      {"/ui/", ".*text/html.*home"},
      {"/ui/a%20b", ".* 301 .*Location: ./a%20b/\r.*"},
      {"/ui/a%20b/", ".* 404 .*"},
      {"/ui/a%20b/app.js", ".*text/javascript.*script"},
      {"/ui/../secret", ".* 404 .*"},
      {"/ui/%2e%2e%2fsecret", ".* 404 .*"},
      {"/ui/index.html%00", ".* 400 .*"}};
  for (const auto& [path, response] : cases) {
    EXPECT_THAT(peer.Exchange(fmt::format("GET {} HTTP/1.1\r\n\r\n", path)),
                MatchesRegex(response));
  }
}

// Posts "hi" to a peer that checks the request and then sends `reply`. The limit of 3 bytes just
// fits the "abc" of the tests, so that one byte more is cut.
Result<ClientResponse> PostTo(std::string_view reply) {
  const testing::TcpPeer peer([&](const conc::Context&, const std::shared_ptr<net::Conn>& conn) {
    EXPECT_THAT(ReadSome(*conn), MatchesRegex("POST /p HTTP/1.1.*Content-Length: 2\r.*\r\n\r\nhi"));
    EXPECT_THAT(conn->Write(reply, net::kNoDeadline), Succeeds());
  });
  return Post({}, {.address = peer.Address() + "/p", .body = "hi", .response_limit = 3});
}

TEST(Client, ReadsEveryFraming) {
  // The body ends by its length, by the end of the connection or by the last chunk. The third
  // reply also starts with an interim answer, which must not be taken for the final one.
  for (const char* reply :
       {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.0 200 OK\r\n\r\nabc",
        "HTTP/1.1 100 Go\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "3\r\nabc\r\n0\r\n\r\n"}) {
    const ClientResponse response = PostTo(reply).value();
    EXPECT_EQ(response.status_text, "200 OK");
    EXPECT_THAT(response.body, Holds("abc"));
    EXPECT_FALSE(response.truncated);
  }
  // Four bytes against the limit of three: the call succeeds and the cut is flagged.
  EXPECT_TRUE(PostTo("HTTP/1.0 200 OK\r\n\r\nabcd")->truncated);
  // The head arrived, so Post succeeds and only the body carries the error. Without a head, as in
  // the next check, Post itself fails.
  EXPECT_THAT(PostTo("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na")->body,
              Fails("unexpected EOF"));
  EXPECT_THAT(PostTo(""), Fails("unexpected EOF"));
  // The address is refused before anything is dialled, so no peer is needed.
  EXPECT_THAT(Post({}, {.address = "127.0.0.1/ HTTP/1.1\r\n"}),
              Fails(HasSubstr("invalid character")));
}

TEST(Client, EndsAtItsTimeoutOrOnCancellation) {
  // Declared before the peer, whose handler uses it.
  std::stop_source stop;
  const testing::TcpPeer silent([&](const conc::Context&, const std::shared_ptr<net::Conn>& conn) {
    // Cancels only once the request has arrived, so that Post is already waiting for its answer.
    // The peer never replies, and holds the connection until the client ends it.
    if (ReadSome(*conn).starts_with("POST /cancel")) {
      stop.request_stop();
    }
    testing::ReadToEnd(*conn);
  });
  EXPECT_THAT(Post({}, {.address = silent.Address(), .timeout = 50ms}),
              Fails(EndsWith("i/o timeout")));
  // The default timeout is two minutes, so it is the cancellation that ends this call.
  EXPECT_THAT(Post(stop.get_token(), {.address = silent.Address() + "/cancel"}), Fails("Canceled"));
}

}  // namespace
}  // namespace ostrel::http
