/*
 * Tests the encoder, decoder, client and server of this protocol together over TCP connections.
 * The codec tests compare encoded bytes with ones built by hand, and let a client read such bytes
 * from a scripted peer. The server tests share a fixture whose server runs only once a test calls
 * Start.
 */
#include <cmath>
#include <latch>
#include <stop_token>

#include "ccu/itf/binrpc/client.h"
#include "ccu/itf/binrpc/encode.h"
#include "ccu/itf/binrpc/server.h"
#include "ccu/itf/xmlrpc/fault.h"
#include "lib/net/dial.h"
#include "lib/testing/eventually.h"
#include "lib/testing/log_capture.h"
#include "lib/testing/network.h"
#include "lib/testing/process.h"
#include "lib/testing/result.h"

namespace ostrel::ccu::itf::binrpc {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using ::testing::EndsWith;
using testing::Fails;
using testing::Holds;
using testing::kPatience;
using ::testing::StartsWith;
using testing::Succeeds;
using xmlrpc::Kind;
using xmlrpc::NewFloat64;
using xmlrpc::NewInt;
using xmlrpc::NewString;

// Each number becomes four bytes, highest first: 258 gives 0, 0, 1, 2. Negative numbers come out
// in two's complement, so -1 serves as a length of 4294967295.
std::string Words(std::initializer_list<std::int64_t> words) {
  std::string bytes;
  for (const std::int64_t word : words) {
    bytes += {char(word >> 24), char(word >> 16), char(word >> 8), char(word)};
  }
  return bytes;
}

std::string Response(const std::string& body) { return "Bin\1" + Words({std::ssize(body)}) + body; }

// The text form of a result, or its error.
std::string Show(const Result<Value>& result) {
  return result ? ToString(*result) : result.error().Message();
}

// What the client makes of a peer that answers with `bytes`.
std::string Read(const std::string& bytes, Limits limits = {}) {
  // CloseWrite lets the client see the end of the stream right after the bytes, so a truncated
  // message fails at once and not by timeout. ReadToEnd then holds the connection until the client
  // closes it.
  const testing::TcpPeer peer([&](const conc::Context&, const auto& conn) {
    std::ignore = conn->Write(bytes, net::After(kPatience));
    conn->CloseWrite();
    testing::ReadToEnd(*conn);
  });
  return Show(Client({}, peer.Address(), limits).Call("m", {}));
}

TEST(Codec, WritesAndReadsEveryKind) {
  // A double is a mantissa scaled by 2^30 and an exponent: 1 is 2^29 / 2^30 * 2^1, and 100 is
  // 25/32 * 2^7. The mantissa is rounded down, so 0.1 (858993459.2) loses its fraction while -0.1
  // goes to -858993460. Zero is written with both words at their minimum, which underflows to -0.0
  // on reading.
  const std::tuple<Value, std::string, std::string_view> cases[] = {
      {Value(), Words({3, 0}), R"("")"},
      {Value(Kind::kBase64, "eA=="), Words({3, 0}), R"("")"},
      {NewString("Tür"), Words({3, 3}) + "T\xFCr", R"("Tür")"},
      {NewInt(INT32_MIN), Words({1, INT32_MIN}), "-2147483648"},
      {xmlrpc::NewBool(true), Words({2}) + "\1", "true"},
      {NewFloat64(1), Words({4, 1 << 29, 1}), "1.0"},
      {NewFloat64(100), Words({4, 25 << 25, 7}), "100.0"},
      {NewFloat64(0.1), Words({4, 858993459, -3}), "0.09999999997671694"},
      {NewFloat64(-0.1), Words({4, -858993460, -3}), "-0.10000000009313226"},
      {NewFloat64(0), Words({4, INT32_MIN, INT32_MIN}), "-0.0"},
      {Value(xmlrpc::Members{{"k", Value(Values{NewInt(5)})}}),
       Words({0x101, 1, 1}) + "k" + Words({0x100, 1, 1, 5}), "{k:[5]}"},
  };
  for (const auto& [value, body, read] : cases) {
    EXPECT_THAT(EncodeResponse(value), Holds(Response(body))) << read;
    EXPECT_EQ(Read(Response(body)), read);
  }
  // Thirty bits of mantissa hold about nine decimal digits, hence a tolerance of one part in 10^8.
  EXPECT_NEAR(std::stod(Read(*EncodeResponse(NewFloat64(1e300)))), 1e300, 1e292);
  // The size 20 covers the length and text of the name, the number of parameters, and the type and
  // value of the only one, four bytes each. The s suffix keeps the NUL, at which a plain literal
  // would end.
  EXPECT_THAT(EncodeRequest("init", {NewInt(1)}),
              Holds("Bin\0"s + Words({20, 4}) + "init" + Words({1, 1, 1})));
}

TEST(Codec, RefusesWhatTheWireCannotCarry) {
  const std::pair<Value, std::string_view> cases[] = {
      {NewInt(2147483648), "Invalid integer value: 2147483648"},
      {Value(Kind::kInt, "x"), "Invalid integer value: x"},
      {Value(Kind::kBoolean, "true"), "Invalid bool value: true"},
      {NewFloat64(NAN), "Invalid float value: NaN"},
      {NewFloat64(-INFINITY), "Invalid float value: -Inf"},
      {NewString("€"), "Converting of string content failed: "},
  };
  for (const auto& [value, error] : cases) {
    EXPECT_THAT(EncodeRequest("m", {Value(Values{value})}), Fails(StartsWith(error)));
  }
}

TEST(Codec, RefusesMalformedMessages) {
  std::string arrays;
  // One array per level puts the integer at depth kMaxDepth, the first that the decoder refuses.
  for (size_t i = 0; i < xmlrpc::kMaxDepth; ++i) {
    arrays += Words({0x100, 1});
  }
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "Reading of header failed: EOF"},
      {"\0YZ\1"s + Words({0}), "Invalid start of header: 00595a"},
      {"Bin\2" + Words({0}), "Unexpected message type: 02h"},
      {"Bin\xFF" + Words({8, 1, 0}), "Invalid fault response: Not a struct"},
      {Response(Words({0x1A})), "Unkwon value type: 1Ah"},
      {Response(Words({3, -1}) + "abc"), "Reading of string content failed: unexpected EOF"},
      {Response(Words({0x100, -1})), "Reading of data type failed: EOF"},
      {Response(Words({0x101, -1})), "stuct key: Reading of string length failed: EOF"},
      {Response(arrays + Words({1, 0})), "Values are nested too deeply"},
  };
  for (const auto& [bytes, error] : cases) {
    EXPECT_THAT(Read(bytes), EndsWith(error));
  }
  // The message has 8 bytes of header, 4 of type and 4 of value, so a limit of 16 just fits and 15
  // cuts the value.
  EXPECT_EQ(Read(Response(Words({1, 5})), {.message_size = 16}), "5");
  EXPECT_THAT(Read(Response(Words({1, 5})), {.message_size = 15}), EndsWith("unexpected EOF"));
}

TEST(Client, GivesUpOnASilentPeer) {
  std::stop_source stop;
  const auto wait = [](const conc::Context&, const auto& conn) { testing::ReadToEnd(*conn); };
  const testing::TcpPeer silent(wait);
  // The cancel comes from the peer's handler, so it strikes once the connection exists and not
  // before the dial.
  const testing::TcpPeer cancelling([&](const conc::Context& context, const auto& conn) {
    stop.request_stop();
    wait(context, conn);
  });
  EXPECT_THAT(Show(Client({}, silent.Address(), {.timeout = 20ms}).Call("m", {})),
              EndsWith("i/o timeout"));
  EXPECT_THAT(Show(Client(stop.get_token(), cancelling.Address()).Call("m", {})),
              EndsWith("Canceled"));
}

TEST(Client, DialsNobodyForACallThatItCannotEncode) {
  const testing::ReservedPort nobody;
  // The first number, -2^31, still fits and 2^31 does not. Had the client dialed, the error would
  // be about connecting.
  const auto call = Client({}, fmt::format("127.0.0.1:{}", nobody.Number()))
                        .Call("m", {NewInt(-1LL << 31), NewInt(1LL << 31)});
  EXPECT_THAT(Show(call), EndsWith("failed: Invalid integer value: 2147483648"));
  EXPECT_TRUE(call.error().Is(xmlrpc::Unsendable()));
}

// Members are built in order of declaration: the address needs the port, and the client the
// address. They go in reverse, so the server is gone before the dispatcher and the log.
class Serving : public ::testing::Test {
 protected:
  void Start(Limits limits = {}) {
    dispatcher.Handle("echo", [](const Value& args) { return args; });
    server.emplace(
        dispatcher, address, [](const Error& error) { ADD_FAILURE() << error.Message(); }, limits);
    ASSERT_THAT(server->Start(), Succeeds());
  }

  // Leaves the connection open, so it is the server that closes it.
  std::string Exchange(std::string_view request) const {
    const auto conn = net::Dial({}, address).value();
    EXPECT_THAT(conn->Write(request, net::After(kPatience)), Succeeds());
    return testing::ReadToEnd(*conn);
  }

  testing::LogCapture log;
  testing::ReservedPort port;
  std::string address = fmt::format("127.0.0.1:{}", port.Number());
  xmlrpc::BasicDispatcher dispatcher;
  std::optional<Server> server;
  Client client{{}, address};
};

TEST_F(Serving, AnswersCallsAndDropsTheRest) {
  dispatcher.Handle("refuse", [](const Value&) { return xmlrpc::ToError({7, "no"}); });
  dispatcher.Handle("euro", [](const Value&) { return NewString("€"); });
  Start();
  const std::string text(100'000, 'x');
  // The text is far longer than the 4096 bytes that the decoder reads at a time. The echo is the
  // list of arguments, so the text is its first element.
  EXPECT_EQ(client.Call("echo", {NewString(text)}).value().Array().at(0).Text(), text);
  EXPECT_TRUE(client.Call("refuse", {}).error().Is(xmlrpc::MethodError{7, "no"}));
  EXPECT_EQ(Show(client.Call("x", {})), "RPC fault (code: -1, message: Unknown method: x)");

  const std::pair<std::string, std::string_view> dropped[] = {
      {"GET / HTTP/1.0\r\n\r\n", "Invalid start of header: 474554h"},
      {Response(""), "Invalid message type: 1h"},
      {*EncodeRequest("euro", {}), "Encoding of response \"€\" failed"},
  };
  for (const auto& [request, line] : dropped) {
    EXPECT_EQ(Exchange(request), "");
    EXPECT_EQ(log.Count(line), 1) << line;
  }
}

TEST_F(Serving, LimitsTheTimeForTheWholeRequest) {
  Start({.timeout = 200ms});
  const auto conn = net::Dial({}, address).value();
  // Announces a method name of a million bytes, which then arrives byte by byte. If the limit
  // started anew with each read, these bytes would keep the request alive.
  std::ignore = conn->Write("Bin\0"s + Words({0, 1'000'000}), net::After(kPatience));
  EXPECT_TRUE(testing::Eventually([&] {
    std::ignore = conn->Write("x", net::After(kPatience));
    return log.Count("i/o timeout") == 1;
  }));
}

TEST_F(Serving, StopFreesThePortWithoutWaitingForAMethod) {
  std::latch stopped(1);
  dispatcher.Handle("wait", [&](const Value&) {
    stopped.wait();
    return NewInt(1);
  });
  Start();
  EXPECT_THAT(Server(dispatcher, address, {}).Start(), Fails(StartsWith("Listen on address")));
  const std::jthread caller([&] { EXPECT_EQ(Show(client.Call("wait", {})), "1"); });
  // Stop has to meet a method in progress, so the call must have arrived first.
  EXPECT_TRUE(log.Await("of method wait"));
  server->Stop();
  EXPECT_THAT(Show(client.Call("echo", {})), StartsWith("Connecting to"));
  // Only now can the method return; its caller still expects the 1, although the server has
  // stopped.
  stopped.count_down();
}

}  // namespace
}  // namespace ostrel::ccu::itf::binrpc
