/*
 * Sends HTTP requests as text through a handler over a small object tree, then checks status,
 * body, log lines and counters. The domain "c" holds the cells "open", which starts with no value,
 * and "door", which starts with "shut"; "n" finds items by number, and "statistics" shows the
 * handler's own counters. Cells keep what is written to them, so the order of requests within a
 * test matters, while each test starts with a fresh fixture. Ask reduces a response to status and
 * body, and Send keeps the headers.
 */
#include "kelo/server/handler.h"

#include <cmath>

#include "kelo/meta_service.h"
#include "kelo/model/capabilities.h"
#include "kelo/model/service.h"
#include "kelo/model/vendor.h"
#include "lib/testing/http.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/result.h"
#include "lib/text/glob.h"
#include "lib/text/number.h"
#include "lib/text/strings.h"

namespace ostrel::kelo::server {
namespace {

using model::BasicObject;
using ::testing::AllOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Keeps what is written to it. It refuses a map with an error that quotes the values only.
class Cell : public model::Object,
             public model::PVReader,
             public model::PVWriter,
             public model::HistoryReader,
             public model::HistoryWriter,
             public model::AttributeWriter {
 public:
  // Sets the identifier alone. Title and description stay empty, which is why the properties of a
  // cell show neither.
  Cell(const model::Collection& collection, std::string_view identifier, any::Value value = {})
      : Object(collection, {std::string(identifier)}), pv_(PV{.value = std::move(value)}) {}

  Result<PV> ReadPV() override { return *pv_.Lock(); }

  Result<> WritePV(const PV& pv) override {
    // Needs a map with at least one entry: {"a":1} is refused with "Bad value: 1". As the key is
    // missing from the message, LogsNoPassword can test that a password stays out of the log even
    // when the error text does not name it as one.
    if (const auto* map = pv.value.As<any::Map>()) {
      return Errorf("Bad value: {}", map->begin()->second);
    }
    *pv_.Lock() = pv;
    return {};
  }

  // Shows its arguments.
  Result<std::vector<PV>> ReadHistory(Time begin, Time end, std::int64_t limit) override {
    // The time is `end`, the value is the length of the range in milliseconds and the state is the
    // limit. For begin=-1, end=4 and limit=3 the reply thus shows ts 4, v 5 and s 3.
    return std::vector<PV>{{end, (end - begin).count(), {limit}}};
  }

  // Keeps the newest entry only, as the current value, and needs a history that is not empty.
  Result<> WriteHistory(const std::vector<PV>& history) override { return WritePV(history.back()); }

  Result<> WriteAttributes(const AttrValues& attributes) override {
    // The attribute "start" becomes the value, so a test can see through "~pv" whether a PUT of
    // properties arrived. The attribute has to be there.
    return WritePV({.value = attributes.at("start")});
  }

 private:
  conc::Guarded<PV> pv_;
};

class Cells : public model::Domain, public model::CollectionModifier {
 public:
  using Domain::Domain;

  Result<> CreateItem(std::string_view identifier, const AttrValues& attributes) override {
    // The cell is put into the collection first and then gets its value in the same way as by a
    // later change.
    return model::PutItem<Cell>(*this, identifier)->WriteAttributes(attributes);
  }

  Result<> DeleteItem(std::string_view identifier) override {
    RemoveItem(identifier);
    return {};
  }
};

// Finds its items by their number, however that is written.
class Numbered : public model::Collection {
 public:
  explicit Numbered(const model::Root& root) : Collection(root, {"n"}, "item") {}

 private:
  // The items can be reached by path but do not show up as links.
  std::vector<std::shared_ptr<Object>> ListItems() const override { return {}; }

  std::shared_ptr<Object> FindItem(std::string_view identifier) const override {
    // "1", "01" and "+1" all give a cell with the identifier "1", so one object has several
    // spellings; text that is no number gives "0". The cell is made anew for each lookup and does
    // not keep what is written.
    return std::make_shared<Cell>(*this, fmt::to_string(text::ParseInt(identifier).value_or(0)));
  }
};

class HandlerTest : public ::testing::Test {
 protected:
  // The members below are complete when this body runs, so the statistics can refer to the
  // counters of `handler`.
  HandlerTest() {
    model::PutItem<Cell>(*cells, "open");
    model::PutItem<Cell>(*cells, "door", "shut");
    model::PutItem<Numbered>(*root);
    model::NewHandlerStats(*root, handler.Stats());
  }

  // The whole response of a server that serves one request.
  std::string Send(Handler& target, std::string_view line, std::string_view body = {}) {
    // The filter is read when the request is served, so a test can set `may_access` after the
    // handler was built.
    const testing::HttpPeer peer([&](http::ResponseWriter& writer, http::Request& request) {
      target.ServeHTTP(writer, request, may_access);
    });
    return peer.Exchange(
        fmt::format("{} HTTP/1.0\r\nContent-Length: {}\r\n\r\n{}", line, body.size(), body));
  }

  // "<status> <body>"
  std::string Ask(Handler& target, std::string_view line, std::string_view body = {}) {
    const std::string response = Send(target, line, body);
    // In "HTTP/1.0 200 OK" the first nine characters are the version and a space, and the next
    // four are "200 ". A reply without a body therefore compares equal to "200 ".
    return response.substr(9, 4).append(text::Cut(response, "\r\n\r\n").after);
  }

  std::string Ask(std::string_view line, std::string_view body = {}) {
    return Ask(handler, line, body);
  }

  // The order of the members matters: the service needs the tree, the tree needs the root, and the
  // handler needs the service. The log capture comes first and so outlives them all.
  testing::LogCapture log;
  std::shared_ptr<model::Root> root = std::make_shared<model::Root>(BasicObject{"root"});
  model::Handle<Cells> cells = model::PutItem<Cells>(*root, BasicObject{"c"});
  model::Service tree{root};
  BasicMetaService service{tree};
  Handler handler{service};
  AccessFilter may_access;
};

TEST_F(HandlerTest, ReadsAndWritesProcessValues) {
  EXPECT_EQ(Ask("PUT /c/open/~pv", R"({"ts":5,"v":1234567,"s":100})"), "200 ");
  // Doubled slashes, dot segments and a trailing slash still lead to the cell, and the empty
  // "writepv" must not overwrite the value.
  EXPECT_THAT(Send(handler, "GET /c//x/../open/~pv/?writepv="),
              AllOf(HasSubstr("Content-Type: application/json\r\n"),
                    HasSubstr("X-Content-Type-Options: nosniff\r\n"),
                    EndsWith(R"({"ts":5,"v":1234567,"s":100})")));
  // The same number appears as 1234567 in JSON and in exponent form as plain text.
  EXPECT_THAT(Send(handler, "GET /c/open/~pv?format=simple"),
              AllOf(HasSubstr("text/plain; charset=utf-8"), EndsWith("\n1.234567e+06")));
  // Both "+" and "%20" stand for a space, and the second "writepv" is ignored, so the cell holds
  // "on and on" and not 2.
  EXPECT_EQ(Ask("GET /c/open/~pv?writepv=on+and%20on&writepv=2"), "200 ");
  EXPECT_THAT(Ask("GET /c/open/~pv"), HasSubstr(R"("v":"on and on")"));
}

TEST_F(HandlerTest, ReadsAndWritesHistories) {
  // Without parameters the range is one day, 24 * 60 * 60 * 1000 = 86400000 milliseconds, and the
  // limit is 10000.
  EXPECT_THAT(Ask("GET /c/open/~hist"), EndsWith(R"("v":[86400000],"s":[10000]})"));
  EXPECT_EQ(Ask("GET /c/open/~hist?begin=-1&end=4&limit=3"), R"(200 {"ts":[4],"v":[5],"s":[3]})");
  // A limit that is too high is lowered to 10000 with a line in the log, and the request still
  // succeeds.
  EXPECT_THAT(Ask("GET /c/open/~hist?limit=10001"), EndsWith(R"("s":[10000]})"));
  EXPECT_EQ(log.Count("History size limit exceeded: 10001"), 1);
  EXPECT_EQ(Ask("PUT /c/open/~hist", R"({"ts":[0],"v":[7],"s":[1]})"), "200 ");
  EXPECT_EQ(Ask("GET /c/open/~pv"), R"(200 {"ts":0,"v":7,"s":1})");
}

TEST_F(HandlerTest, CreatesChangesAndDeletesObjects) {
  // The same request creates the cell at first, with 201, and changes it the second time, with
  // 200.
  EXPECT_EQ(Ask("PUT /c/new", R"({"start":1})"), "201 ");
  EXPECT_EQ(Ask("PUT /c/new", R"({"start":2})"), "200 ");
  EXPECT_EQ(Ask("GET /c/new/~pv?format=simple"), "200 2");
  // The parent link has no title since "c" has none, and both services are linked because a cell
  // has their capabilities.
  EXPECT_EQ(Ask("GET /c/new"),
            R"(200 {"identifier":"new","~links":[{"rel":"collection","href":".."},)"
            R"({"rel":"~service","href":"~pv","title":"PV Service"},)"
            R"({"rel":"~service","href":"~hist","title":"History Service"}]})");
  EXPECT_EQ(Ask("DELETE /c/new"), "200 ");
  EXPECT_THAT(Ask("GET /c/new"), StartsWith("404"));
}

TEST_F(HandlerTest, QueriesAndExchanges) {
  EXPECT_EQ(Ask("GET /~query"), "200 []");
  // "%7Epath" is the escaped form of "~path", so there are two patterns. "c/d*" matches only the
  // door, and the results come in the order of the patterns, with the root last.
  EXPECT_THAT(Ask("GET /~query?~path=c/d*&%7Epath=/"),
              AllOf(HasSubstr(R"("~path":"/c/door"},)"),
                    EndsWith(R"({"rel":"~service","href":"~exgdata","title":"ExgData Service"},)"
                             R"({"rel":"~service","href":"~query","title":"Query Service"}],)"
                             R"("~path":"/"}])")));
  // The names of the fields match regardless of case, and unknown ones are ignored. Writes are
  // done before reads, so the read returns the value `true` that was just written. Results keep
  // the order of the entries, with null for a write that succeeded.
  EXPECT_EQ(Ask("PUT /~exgdata", R"({"readPaths":["/c/open"],"other":1,"writepvs":[{"path":"/x"},
                                     {"path":"/c/open","pv":{"ts":1,"v":true,"other":1}}]})"),
            R"(200 {"writeErrors":[{"code":404,"message":"Item not found at /: x"},null],)"
            R"("readResults":[{"pv":{"ts":1,"v":true,"s":0}}]})");
}

TEST_F(HandlerTest, BoundsTheReplyToAQuery) {
  Handler bounded(service, {.query_size_limit = 1000});
  const auto query = [&](size_t times) {
    // The same pattern is repeated to make the reply as long as needed: two results fit into 1000
    // bytes, forty do not.
    const std::vector<std::string> parameters(times, "~path=c/open");
    return Ask(bounded, fmt::format("GET /~query?{}", fmt::join(parameters, "&")));
  };
  EXPECT_EQ(query(0), "200 []");
  EXPECT_TRUE(query(2).starts_with("200 [{"));
  EXPECT_EQ(query(40), R"(400 {"message":"Results of query are too large: Use several queries"})");
}

TEST_F(HandlerTest, BoundsAnExchangeWithoutDisowningItsWrites) {
  // `path` is pasted into the JSON as it is and must bring its own quotes, hence the raw strings
  // in the calls.
  const auto exchange = [&](int value, size_t reads, std::string_view path) {
    return Ask(
        "PUT /~exgdata",
        fmt::format(R"({{"writePVs":[{{"path":"/c/open","pv":{{"v":{}}}}}],"readPaths":[{}]}})",
                    value, fmt::join(std::vector(reads, path), ",")));
  };
  // Large in memory, and short as JSON.
  model::PutItem<Cell>(*cells, "large", any::Map{{"list", any::List(50'000, 0)}});
  // Each value takes 100,000 bytes or more as JSON, since "0," is repeated 50,000 times, so a
  // thousand reads pass the size bound. The write is done by then and must still be reported as
  // such, with only the later reads refused.
  const std::string reply = exchange(1, 1'000, R"("/c/large")");
  EXPECT_TRUE(reply.starts_with(R"(200 {"writeErrors":[null],"readResults":[{"pv":)"));
  const auto refused = text::Split(reply, R"({"code":400,"message":"Results of ExgData are too)");
  EXPECT_GT(refused.size(), 900);
  // Split returns one piece more than there are separators, hence the subtractions. Values and
  // refusals together must account for all 1,000 reads.
  EXPECT_EQ(text::Split(reply, R"({"pv":)").size() - 1 + refused.size() - 1, 1'000);

  // One write and 100,000 reads are one entry too many. The next check still finds 1 and not 2,
  // which shows that the write was not done.
  EXPECT_EQ(exchange(2, 100'000, R"("")"),
            R"(400 {"message":"ExgData request has more than 100000 entries"})");
  EXPECT_EQ(Ask("GET /c/open/~pv?format=simple"), "200 1");
}

TEST_F(HandlerTest, AnswersErrorsWithStatusAndMessage) {
  model::PutItem<Cell>(*cells, "nan", std::nan(""));
  // Each row holds the request line, the body, the expected status and the start of the message.
  // An error that an object returns without a code of its own, as for the map, is answered with
  // 500.
  const std::tuple<const char*, std::string, int, const char*> cases[] = {
      {"POST /c/open/~pv", "", 405, "Method POST not allowed for PV /c/open/~pv"},
      {"DELETE /c/~hist", "", 405, "Method DELETE not allowed for history /c/~hist"},
      {"POST /c", "", 405, "Method POST not allowed for /c"},
      {"PUT /c/~query", "", 405, "Invalid method for Query service: PUT"},
      {"GET /c/~query", "", 404, "Invalid path for Query service: /c/~query"},
      {"GET /~exgdata", "", 405, "Invalid method for ExgData service: GET"},
      {"PUT /~exgdata/", "", 404, "Invalid path for ExgData service: /~exgdata/"},
      {"PUT /~exgdata", R"({"readPaths":[1]})", 400, "Invalid JSON for ExgData parameters: "},
      {"PUT /c/open", "[1]", 400, "Conversion of JSON to attributes failed: "},
      {"PUT /c/open/~pv", "true", 400, "Conversion of JSON to PV failed: "},
      {"PUT /c/open/~pv", R"({"v":{"a":1}})", 500, "Bad value: 1"},
      {"PUT /c/open/~pv", std::string((1 << 20) + 1, ' '), 400,
       "Receiving of request failed: http: request body too large"},
      {"GET /c/nan/~pv", "", 500, "Conversion of PV to JSON failed: "},
      {"GET /c/open/~hist?end=1", "", 400, "Missing request parameter: begin"},
      {"GET /c/open/~hist?begin=1", "", 400, "Missing request parameter: end"},
      {"GET /c/open/~hist?begin=x&end=y", "", 400, "Invalid request parameter begin: "},
      {"GET /c/open/~hist?limit=1&limit=1", "", 400, "Invalid request parameter: limit"}};
  for (const auto& [line, body, status, message] : cases) {
    EXPECT_THAT(Ask(line, body), StartsWith(fmt::format(R"({} {{"message":"{})", status, message)));
    // The log still contains the lines of earlier rows, so a message must occur in one row only
    // for the count of 1 to hold.
    EXPECT_EQ(log.Count(message), 1) << line;
  }
}

TEST_F(HandlerTest, HonoursAPrefixAndAServiceWithoutMetaServices) {
  Handler prefixed(service, {.url_prefix = "/p"});
  EXPECT_EQ(Ask(prefixed, "GET /p/c/door/~pv?format=simple"), "200 shut");
  // The message shows the path unescaped, with a space for "%20".
  EXPECT_EQ(Ask(prefixed, "GET /c%20"), R"(404 {"message":"URL prefix does not match: /c "})");
  // The prefix is expected in the pattern and put back into the paths of the result.
  EXPECT_THAT(Ask(prefixed, "GET /p/~query?~path=/p/c"), EndsWith(R"("~path":"/p/c"}])"));
  EXPECT_EQ(Ask(prefixed, "GET /p/~query?~path=/c"),
            R"(404 {"message":"Path prefix does not match: /c"})");
  // The bare tree is no MetaService, so the handler has neither query nor exchange to offer.
  Handler plain(tree);
  EXPECT_EQ(Ask(plain, "GET /~query"), R"(400 {"message":"Query service not implemented"})");
}

TEST_F(HandlerTest, CountsRequestsBytesAndErrors) {
  // Ask puts four characters, status and space, in front of the body; without them the sizes are
  // those of the two bodies sent.
  const size_t sent = Ask("GET /c").size() - 4 + Ask("PUT /c", "[1]").size() - 4;
  std::vector<std::string> counts;
  // The reading itself changes the counters, so the order matters. "responseBytes" comes first,
  // before the other replies add to it. "requestBytes" stays at the 3 bytes of "[1]", as a GET has
  // no body. "requests" comes last and shows 6: two requests above and four reads, its own
  // included.
  for (const char* name : {"responseBytes", "requestBytes", "errorResponses", "requests"}) {
    counts.push_back(Ask(fmt::format("GET /statistics/{}/~pv?format=simple", name)));
  }
  EXPECT_THAT(counts, ElementsAre(fmt::format("200 {}", sent), "200 3", "200 1", "200 6"));
}

TEST_F(HandlerTest, RefusesWhatTheFilterRefusesHoweverItIsSpelt) {
  may_access = [](std::string_view path) {
    // Admits items of "c" that do not start with "d" and items of "n" that do not start with "1",
    // so "/c/door" and "/n/1" are refused.
    return *text::MatchGlob("/c/[^d]*", path) || *text::MatchGlob("/n/[^1]*", path);
  };
  // Escapes, dot segments, doubled slashes and leading zeros must not get past the filter,
  // whichever way the value or history is read or written.
  const std::pair<const char*, const char*> refused[] = {
      {"GET /c/door/~pv", ""},           {"GET /c/%64oor/~pv?format=simple", ""},
      {"GET /c/open/../door//~pv/", ""}, {"GET /n/01/~pv", ""},
      {"GET /c/door/~pv?writepv=1", ""}, {"PUT /c/door/~pv", "{}"},
      {"GET /c/door/~hist", ""},         {"PUT /c/door/~hist", R"({"ts":[0],"v":[7],"s":[1]})"}};
  for (const auto& [line, body] : refused) {
    EXPECT_THAT(Ask(line, body), StartsWith("403")) << line;
  }
  // Properties are not subject to the filter.
  EXPECT_THAT(Ask("GET /c/door"), StartsWith("200"));
  // The messages name "/c/door" and "/n/1" instead of the spellings sent, which shows that the
  // filter is asked about the canonical path. A refused entry does not keep the others from being
  // done.
  EXPECT_EQ(Ask("PUT /~exgdata", R"({"writePVs":[{"path":"/c/%64oor/"},
                                                 {"path":"/c/open/","pv":{"ts":1}}],
                                     "readPaths":["/n/+1","/c/open"]})"),
            R"(200 {"writeErrors":[{"code":403,"message":"Access denied: /c/door"},null],)"
            R"("readResults":[{"error":{"code":403,"message":"Access denied: /n/1"}},)"
            R"({"pv":{"ts":1,"v":null,"s":0}}]})");
  // Reads from the tree directly, past the filter, to show that none of the refused writes took
  // effect.
  EXPECT_EQ(tree.ReadPV("/c/door")->value, any::Value("shut"));
}

TEST_F(HandlerTest, LogsNoPassword) {
  model::PutItem<Cell>(*cells, "users", any::List{any::Record{{"EncryptedPassword", "s3cret"}}});
  using namespace std::string_view_literals;
  // The key is spelt in several ways: with other case, with JSON and URL escapes, with a long s
  // that folds to "s", in broken JSON and with NUL bytes in between, for which the `sv` suffix
  // keeps the whole length. "%2550assword" needs two rounds of unescaping to become "Password".
  // The last row has the assignment in the path instead of the query.
  const std::pair<std::string_view, std::string_view> requests[] = {
      {"GET /c/users/~pv", ""},
      {"GET /c/users/~pv?format=simple", ""},
      {"PUT /~exgdata", R"({"readPaths":["/c/users"]})"},
      {"PUT /~exgdata", R"({"writePVs":[{"path":"/c/open","pv":{"v":{"Password":"s3cret"}}}]})"},
      {"PUT /c/open/~pv", R"({"v":{"pASSWORD":"s3cret"}})"},
      {"PUT /c/open/~pv", R"({"v":{"Pa\u0073sword":"s3cret"}})"},
      {"PUT /c/open/~pv", R"({"v":{"Paſsword":"s3cret"}})"},
      {"PUT /c/open/~pv", R"({"v":[{Password: s3cret)"},
      {"PUT /c/open/~pv", "P\0a\0s\0s\0w\0o\0r\0d\0:s3cret"sv},
      {R"(GET /c/open/~pv?writepv={"%50assword":"s3cret"})", ""},
      {R"(GET /c/open/~pv?writepv={"%50assword":"a&s3cret%"})", ""},
      {R"(GET /c/open/~pv?writepv={"Pa%5Cu0073sword":"s3cret"})", ""},
      {R"(GET /c/open/~pv?writepv={"%2550assword":"s3cret"})", ""},
      {R"(GET /c/open/~pv%3Fwritepv={"Password":"s3cret"})", ""}};
  for (const auto& [line, body] : requests) {
    // The answer does not matter here, as some of these requests fail on purpose; only the log
    // counts.
    Ask(line, body);
    ASSERT_THAT(log.Lines(), Each(Not(HasSubstr("s3cret")))) << line << body;
  }

  // The counterpart to the loop above: requests without a password are logged in full, with URL
  // escapes and percent signs unchanged.
  Ask("PUT /c/open/~pv?a=b%20c", R"({"ts":1,"v":"100%"})");
  Ask("GET /c/open/~pv");
  EXPECT_EQ(log.Count("method PUT, URL /c/open/~pv?a=b%20c"), 1);
  EXPECT_EQ(log.Count(R"(Request body: {"ts":1,"v":"100%"})"), 1);
  EXPECT_EQ(log.Count(R"(Response body: {"ts":1,"v":"100%","s":0})"), 1);
}

}  // namespace
}  // namespace ostrel::kelo::server
