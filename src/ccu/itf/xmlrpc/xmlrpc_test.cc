#include <atomic>
#include <stop_token>

#include "ccu/itf/xmlrpc/client.h"
#include "ccu/itf/xmlrpc/decode.h"
#include "ccu/itf/xmlrpc/encode.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "ccu/itf/xmlrpc/handler.h"
#include "ccu/itf/xmlrpc/query.h"
#include "ccu/itf/xmlrpc/retrying_caller.h"
#include "lib/http/client.h"
#include "lib/testing/http.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/network.h"
#include "lib/testing/result.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

using ::testing::EndsWith;
using testing::Fails;
using ::testing::HasSubstr;
using testing::Holds;
using ::testing::StartsWith;
using testing::Succeeds;

std::string Repeat(std::string_view text, size_t count) {
  std::string out;
  while (count-- > 0) {
    out += text;
  }
  return out;
}

std::string Response(std::string_view content) {
  return fmt::format("<methodResponse><params><param><value>{}</value></param></params>{}", content,
                     "</methodResponse>");
}

Value Decoded(std::string_view content) { return DecodeResponse(Response(content))->params.at(0); }

// The text form of a result, or its error.
std::string Show(const Result<Value>& result) {
  return result ? ToString(*result) : result.error().Message();
}

TEST(Encode, WritesCompactLatin1ThatTheCCUUnderstands) {
  const any::Map map{{"a<", any::List{true, -7, 1e21}}, {"b", any::List{}}, {"c", any::Map{}}};
  EXPECT_THAT(
      EncodeCall("m", {NewString("Küche &<>\"'\t\n\r"), *NewValue(map), Value(), Value::Absent()}),
      Holds("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<methodCall><methodName>m</methodName><params>"
            "<param><value>K\xFC"
            "che &amp;&lt;&gt;&quot;&apos;\t\n&#xD;</value></param>"
            "<param><value><struct><member><name>a&lt;</name><value><array><data>"
            "<value><boolean>1</boolean></value><value><i4>-7</i4></value>"
            "<value><double>1000000000000000000000</double></value></data></array></value></member>"
            "<member><name>b</name><value><array><data></data></array></value></member>"
            "<member><name>c</name><value><struct></struct></value></member></struct></value>"
            "</param><param><value></value></param><param></param></params></methodCall>"));
}

TEST(Encode, RefusesWhatCannotBeCarried) {
  for (const auto* text : {"€", "\x01", "\xFF"}) {
    EXPECT_THAT(EncodeResponse(NewString(text)), Fails(HasSubstr("ISO-8859-1"))) << text;
  }
  for (const Value& integer : {NewInt(2147483648), NewInt(-2147483649), Value(Kind::kInt, "x")}) {
    EXPECT_THAT(EncodeCall("m", {Value(Values{integer})}),
                Fails("Invalid integer value: " + integer.Text()));
  }
  EXPECT_THAT(EncodeResponse(NewInt(-2147483648)), Holds(HasSubstr("<i4>-2147483648</i4>")));
  EXPECT_THAT(NewValue(any::List{1, any::Map{{"k", {}}}}),
              Fails("Conversion of type <nil> with value <nil> is not supported"));
}

TEST(Decode, ReadsEveryKind) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {" a<!-- c -->&amp;<![CDATA[<]]>&#xD;ü", R"(" a&<\rü")"},
      {"\n <string> x</string>\n", R"(" x")"},
      {"\n <string/>\n", R"("")"},
      {"<i8>1</i8>", R"("")"},
      {"<I4>1</I4>", R"("")"},
      {"<int>+7</int>", "+7"},
      {"<boolean>0</boolean>", "false"},
      {"<double>1000</double>", "1000.0"},
      {"<dateTime.iso8601>x</dateTime.iso8601>", "x(time)"},
      {"<base64>x</base64>", "x(base64)"},
      {"<array> <data><value/> <x><value/></x><value><i4>1</i4></value></data></array>",
       R"(["" 1])"},
      {"<struct><member><value>v</value><name>n</name></member><member/></struct>",
       R"({n:"v" :<nil>})"},
  };
  for (const auto& [content, expected] : cases) {
    EXPECT_EQ(ToString(Decoded(content)), expected) << content;
    const auto again = DecodeResponse(EncodeResponse(Decoded(content)).value()).value();
    EXPECT_EQ(ToString(again.params), expected) << content;
  }
}

TEST(Decode, HonoursTheCharacterSetOfTheProlog) {
  const auto read = [](std::string_view label, std::string_view bytes) -> Result<std::string> {
    const auto prolog = fmt::format("\n<?xml version='1.0' encoding={}?>", label);
    ASSIGN_OR_RETURN(const auto response, DecodeResponse(prolog + Response(bytes)));
    return response.params.at(0).Text();
  };
  EXPECT_THAT(read("\"ISO-8859-1\"", "\xFC\x80\x81\x9F"), Holds("ü€\u0081Ÿ"));
  EXPECT_THAT(read("'L9'", Repeat("\xA4", 5000)), Holds(Repeat("€", 5000)));
  EXPECT_THAT(read("'utf8'", Repeat("ü€", 50'000)), Holds(Repeat("ü€", 50'000)));
  EXPECT_THAT(read("'utf-8'", "\xFC"), Fails(StartsWith("XML syntax error on line 1")));
  EXPECT_THAT(read("'latin'", ""), Fails("unsupported charset: \"latin\""));
}

TEST(Decode, RefusesHostileDocuments) {
  const auto nested = [](size_t arrays) {
    return Response(Repeat("<array><data><value>", arrays) +
                    Repeat("</value></data></array>", arrays));
  };
  std::string attributes;
  for (int i = 0; i < 100'000; ++i) {
    attributes += fmt::format(" a{}=''", i);
  }
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "no element found"},
      {Response("x").substr(0, 50), "XML syntax error"},
      {"<methodCall/>", "expected element type <methodResponse> but have <methodCall>"},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]>" + Response("&e;"), "DOCTYPE is not allowed"},
      {nested(kMaxDepth), "nested too deeply"},
      {Response(Repeat("<unknown>", 100'000)), "nested too deeply"},
      {Response("<struct>" + Repeat("<member/>", kMaxValues)), "Too many values"},
      {Response("<x" + attributes + "/>"), "out of memory"},
  };
  for (const auto& [document, error] : cases) {
    EXPECT_THAT(DecodeResponse(document), Fails(HasSubstr(error)));
  }
  EXPECT_THAT(DecodeResponse(nested(kMaxDepth - 1)), Succeeds());
}

TEST(Query, ReadsExactlyItsType) {
  using Read = any::Value (*)(const Query&);
  const Read as_int = [](const Query& q) -> any::Value { return q.Int(); };
  const Read as_float = [](const Query& q) -> any::Value { return q.Float64(); };
  const Read as_any = [](const Query& q) { return q.Any(); };
  const Read key = [](const Query& q) { return q.Key("X").Any(); };
  const Read try_key = [](const Query& q) -> any::Value { return q.TryKey("X").Int(); };
  const Read second = [](const Query& q) { return q.Idx(1).Any(); };
  const Read texts = [](const Query& q) -> any::Value { return q.Strings(); };
  const std::tuple<std::string_view, Read, std::string_view> cases[] = {
      {"<int>+7</int>", as_any, "7"},
      {"<i4> 7</i4>", as_any, "Invalid int:  7"},
      {"7", as_int, "Not an int"},
      {"<i4>7</i4>", as_float, "Not a double"},
      {"<double>1e3</double>", as_any, "1000"},
      {"<double>1,5</double>", as_any, "Invalid double: 1,5"},
      {"<boolean>1</boolean>", as_any, "true"},
      {"<boolean>true</boolean>", as_any, "Not a bool or invalid"},
      {"", as_any, "\"\""},
      {"<base64>x</base64>", as_any, "Not a string"},
      {"<struct/>", as_any, "Unexpected struct"},
      {"<array/>", as_any, "Unexpected array"},
      {"<array/>", key, "Not a struct"},
      {"<struct/>", key, "Field not found: X"},
      {"<struct/>", try_key, "0"},
      {"<struct><member><name>X</name><value>a</value></member>"
       "<member><name>X</name><value>b</value></member></struct>",
       key, "\"b\""},
      {"<array><data><value/></data></array>", second, "Index out of bounds (array length: 1): 1"},
      {"", second, "Not an array"},
      {"<array><data><value/><value><i4>1</i4></value></data></array>", texts, "Not a string"},
  };
  for (const auto& [content, read, expected] : cases) {
    const Value value = Decoded(content);
    const Query query(value);
    const any::Value result = read(query);
    EXPECT_EQ(query.Err() ? any::ToSource(result) : query.Err().error().Message(), expected);
  }
}

TEST(Query, KeepsItsFirstErrorAndThenReadsZeros) {
  const Value value(Values{NewInt(1), NewString("a")});
  const Query query(value);
  const auto elements = query.Slice();
  std::ignore = elements[1].Int();
  EXPECT_EQ(elements[0].Int(), 0);
  EXPECT_EQ(elements[0].String(), "");
  EXPECT_THAT(query.Err(), Fails("Not an int"));
}

class RPC : public ::testing::Test {
 protected:
  RPC() {
    dispatcher.AddSystemMethods();
    dispatcher.Handle("echo", [this](const Value& args) {
      ++echoes;
      return args;
    });
    dispatcher.Handle("refuse", [](const Value&) { return ToError({7, "no"}); });
    dispatcher.Handle("euro", [](const Value&) { return NewString("€"); });
    dispatcher.Handle("large", [](const Value&) { return NewString(std::string(1 << 20, 'x')); });
  }

  static Value Entry(std::string_view method, const Value& params = Value(Values())) {
    return Value(Members{{"methodName", NewString(method)}, {"params", params}});
  }

  std::string Multicall(const Values& calls) {
    return Show(client.Call("system.multicall", {Value(calls)}));
  }

  static constexpr size_t kRequestLimit = 10'000;
  testing::LogCapture log;
  std::atomic<int> echoes = 0;
  BasicDispatcher dispatcher;
  testing::HttpPeer peer{NewHandler(dispatcher, kRequestLimit)};
  Client client{{}, peer.Address() + "/RPC2"};
};

TEST_F(RPC, CarriesResultsAndFaults) {
  EXPECT_EQ(Show(client.Call("echo", {NewString("ü\r\n"), NewFloat64(0.1)})), R"(["ü\r\n" 0.1])");
  EXPECT_EQ(Show(client.Call("system.methodHelp", {})), R"("")");
  EXPECT_THAT(Show(client.Call("system.listMethods", {})), HasSubstr(R"("refuse" "system.)"));
  EXPECT_TRUE(client.Call("refuse", {}).error().Is(MethodError{7, "no"}));
  EXPECT_EQ(Show(client.Call("echo", {NewInt(3000000000)})),
            fmt::format("Encoding of request for {}/RPC2 failed: Invalid integer value: 3000000000",
                        peer.Address()));
  EXPECT_EQ(echoes, 1);
  EXPECT_EQ(Show(client.Call("x", {})), "RPC fault (code: -1, message: Unknown method: x)");
  dispatcher.HandleUnknown([](std::string_view name, const Value&) { return NewString(name); });
  EXPECT_EQ(Show(client.Call("x", {})), R"("x")");
}

TEST_F(RPC, MulticallEndsAtItsFirstFailure) {
  EXPECT_EQ(Multicall({Entry("echo", NewStrings({"a"})), Entry("echo")}), R"([["a"] []])");
  EXPECT_EQ(Multicall({Entry("echo"), Entry("refuse"), Entry("echo")}),
            "RPC fault (code: -1, message: Method refuse in system.multicall failed: "
            "RPC fault (code: 7, message: no))");
  EXPECT_THAT(Multicall({Entry("echo", NewInt(1))}), EndsWith("system.multicall: Not an array)"));
  EXPECT_EQ(echoes, 3);
  EXPECT_THAT(Show(client.Call("system.multicall", {})), EndsWith("(array length: 0): 0)"));
  EXPECT_THAT(Multicall(Values(20, Entry("large"))), EndsWith("Results are too large)"));
}

TEST_F(RPC, HandlerAnswersWhatIsNoCallWithAnHTTPError) {
  const auto post = [&](std::string_view body) {
    const auto response =
        http::Post({}, {.address = peer.Address(), .body = body, .response_limit = 1000}).value();
    return fmt::format("{} {}", response.status, response.body.value());
  };
  std::string call = "<methodCall><methodName>echo</methodName></methodCall>";
  call.resize(kRequestLimit, ' ');
  EXPECT_THAT(post(call), StartsWith("200 <?xml"));
  EXPECT_THAT(post(call + " "), StartsWith("400 Reading of request failed: "));
  EXPECT_THAT(post("<methodCall>"), StartsWith("400 Decoding of request failed: "));
  EXPECT_THAT(post(*EncodeCall("euro", {})), StartsWith("500 Encoding of response failed: "));
}

TEST(Client, RefusesBadResponses) {
  const std::tuple<int, std::string, std::string_view> cases[] = {
      {500, Response(""), "with code: 500 Internal Server Error"},
      {200, "", "Decoding of response from"},
      {200, Response(std::string(300, 'x')), "Decoding of response from"},
      {200, "<methodResponse><params/></methodResponse>", "Invalid or no parameters"},
      {200, "<methodResponse><params><param/><param/></params></methodResponse>",
       "Invalid or no parameters"},
      {200, "<methodResponse><fault><value><struct/></value></fault></methodResponse>",
       "Invalid XML-RPC fault response: Field not found: faultCode"},
  };
  for (const auto& row : cases) {
    const testing::HttpPeer peer([&](http::ResponseWriter& writer, http::Request& request) {
      std::ignore = request.read_body(1000);
      std::ignore = writer.Send(std::get<int>(row), std::get<std::string>(row));
    });
    EXPECT_THAT(Show(Client({}, peer.Address(), 300).Call("m", {})), HasSubstr(std::get<2>(row)));
  }
}

TEST_F(RPC, RetryingCallerRepeatsUntilSuccessOrItsCount) {
  dispatcher.Handle("fourth", [this](const Value&) -> Result<Value> {
    return ++echoes == 4 ? Result<Value>(NewBool(true)) : Errorf("attempt {}", echoes.load());
  });
  const RetryingCaller caller({}, std::make_unique<Client>(client),
                              {.retry_count = 2, .retry_delay = std::chrono::milliseconds(1)});
  EXPECT_THAT(Show(caller.Call("fourth", {})), HasSubstr("attempt 3"));
  EXPECT_EQ(Show(caller.Call("fourth", {})), "true");
  EXPECT_EQ(log.Count("Call of method fourth failed, retry in 0.001s: RPC fault"), 2);

  const auto unsendable = caller.Call("echo", {NewInt(3000000000)});
  EXPECT_TRUE(unsendable.error().Is(Unsendable()));
  EXPECT_EQ(log.Count("Call of method echo failed"), 0);
  EXPECT_EQ(echoes, 4);
}

TEST(Client, CancellingEndsACallAndItsRetries) {
  std::stop_source stop;
  const testing::TcpPeer silent([&](const conc::Context&, const auto& conn) {
    stop.request_stop();
    testing::ReadToEnd(*conn);
  });
  const RetryingCaller caller(stop.get_token(),
                              std::make_unique<Client>(stop.get_token(), silent.Address()),
                              {.retry_count = 6, .retry_delay = std::chrono::hours(1)});
  EXPECT_THAT(Show(caller.Call("m", {})), StartsWith("HTTP request failed on"));
}

}  // namespace
}  // namespace ostrel::ccu::itf::xmlrpc
