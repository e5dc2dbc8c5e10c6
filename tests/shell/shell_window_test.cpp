/*
 * Runs page scripts inside the real shell and checks what they saw. Each test fills placeholders
 * in a script, lets ShellHarness run it until it reports, then compares the reported JSON here.
 * One script exercises calls, replies and events through the bridge. The other tries to reach a
 * foreign site, played by a listener on a loopback port that notes whoever connects.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "shell_harness.hpp"

namespace pastelo {
namespace {

using nlohmann::json;
using testing::ShellHarness;

// Replaces each key with its value throughout the script. Keys must not be empty, since an empty
// key matches everywhere and the loop would not end.
std::string with_values(std::string script, const std::map<std::string, std::string>& values) {
  // The search resumes behind the inserted text: replacing A by AA from the same position would
  // find the new A again and never finish. Keys are taken in map order, so a later key is also
  // replaced inside values inserted earlier.
  for (const auto& [key, value] : values)
    for (auto at = script.find(key); at != std::string::npos; at = script.find(key, at + value.size()))
      script.replace(at, key.size(), value);
  return script;
}

// Values that are easily damaged on the way: script end tags, quotes, backslashes, line
// separators, a template literal, a NUL and characters outside ASCII. 9007199254740991 is 2^53 -
// 1, the largest integer a JavaScript number holds without losing neighbours. The dumped JSON
// doubles as a script literal, which is how it replaces PAYLOADS.
const json kPayloads = json::parse(R"([
  {"status":"downloading","progress":5},
  {"s":"</script><script>x()</script> \" ' \\ \u2028 \u2029 `${1}`"},
  [1, 2.5, -3, 9007199254740991],
  "plain string", 42, null, true,
  {"nested":{"深":["\ud83c\udfa8", "\u0000"]}}
])");

// The script's outcome() turns a rejected promise into {err}, so a refusal becomes a result and
// the script runs on to its report.
TEST(ShellBridge, AnswersEveryCallAndCarriesEveryPayloadIntact) {
  ShellHarness harness(with_values(R"JS(
    const b = window.pasteloBridge;
    const outcome = (p) => p.then((ok) => ({ ok }), (err) => ({ err }));
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const waitFor = async (test) => { for (let i = 0; i < 3000 && !test(); i++) await sleep(5); };
    const r = { keys: Object.keys(b).sort(), frozen: Object.isFrozen(b) };
    r.echo = await outcome(b.invoke('echo', { request: { text: '漢字 "q" \\ \u2028', n: 1 } }));
    r.echoAsync = await outcome(b.invoke('echo_async', { request: { deep: [1, { x: null }] } }));
    r.noArgs = await outcome(b.invoke('echo'));
    r.failJson = await outcome(b.invoke('fail_json', { request: {} }));
    r.failText = await outcome(b.invoke('fail_text', { request: {} }));
    r.unknown = await outcome(b.invoke('Ping', { request: {} }));
    r.dropped = await outcome(b.invoke('drop', { request: {} }));
    r.mainThread = await outcome(b.invoke('on_main_thread', {}));
    r.notJson = await outcome(b.invoke('echo', { request: { f: 1n } }));
    const raw = (m) => outcome(window.webkit.messageHandlers.pastelo.postMessage(m));
    r.raw = await Promise.all([raw(42), raw({ a: 1 }), raw(''), raw('x'), raw('iecho'), raw('iecho\n[1]'),
                               raw('iecho\nnull'), raw('u-1'), raw('l')]);
    r.huge = await outcome(b.invoke('echo', { request: { s: 'a'.repeat(17 * 1024 * 1024) } }));
    const burst = await Promise.all(Array.from({ length: 2000 },
        (_, i) => b.invoke(i % 2 ? 'echo' : 'echo_async', { request: { i } })));
    r.burst = burst.filter((v, i) => v.request.i === i).length;

    const payloads = PAYLOADS;
    const got = [];
    const seen = [];
    const unlisten = await b.listen('update-progress', (p) => got.push(p));
    const unlistenOther = await b.listen('update-progress', (p) => seen.push(p));
    r.emitFailures = await b.invoke('emit', { event: 'update-progress', payloads });
    await waitFor(() => got.length >= payloads.length && seen.length >= payloads.length);
    r.events = got;
    r.eventsSecondListener = seen.length;
    unlisten();
    unlistenOther();
    await b.invoke('emit', { event: 'update-progress', payloads: [{ after: true }] });
    await b.invoke('echo', {});
    await sleep(50);
    r.afterUnlisten = got.length;

    const notes = [];
    await b.listen('post-update-changelog', (p) => notes.push(p));
    await waitFor(() => notes.length > 0);
    const lateNotes = [];
    await b.listen('post-update-changelog', (p) => lateNotes.push(p));
    await b.invoke('echo', {});
    await sleep(50);
    r.notes = notes;
    r.lateNotes = lateNotes.length;
    r.badListen = await outcome(b.listen('update-progress', 'not a function'));
    await b.invoke('report', r);
  )JS",
                                   {{"PAYLOADS", kPayloads.dump()}}));
  // Sent before any page listens: kept, delivered once to the first subscriber.
  harness.builder.setup([](const AppHandlePtr& app) -> Status {
    return app->emit("post-update-changelog", R"({"has_update":false,"version":"0.1.0","changelog":["a"]})");
  });
  ASSERT_EQ(harness.run(), 0);
  ASSERT_TRUE(harness.report);
  const json& r = *harness.report;

  EXPECT_EQ(r["keys"], json::parse(R"(["invoke","listen"])"));
  EXPECT_EQ(r["frozen"], true);
  EXPECT_EQ(r["echo"], json::parse(R"({"ok":{"request":{"text":"漢字 \"q\" \\ \u2028","n":1}}})"));
  EXPECT_EQ(r["echoAsync"], json::parse(R"({"ok":{"request":{"deep":[1,{"x":null}]}}})"));
  // A call without arguments reaches the handler as an empty object, which echo sends back.
  EXPECT_EQ(r["noArgs"], json::parse(R"({"ok":{}})"));
  EXPECT_EQ(r["failJson"], json::parse(R"({"err":{"code":"101002","message":"参数错误","requestId":"x-1"}})"));
  EXPECT_EQ(r["failText"], json::parse(R"({"err":"refused plainly"})"));
  EXPECT_EQ(r["unknown"], json::parse(R"({"err":"command Ping not found"})"));
  // A handler that lets its responder go still settles the page's promise, so the caller does not
  // wait forever.
  EXPECT_EQ(r["dropped"], json::parse(R"({"err":"command ended without an answer"})"));
  EXPECT_EQ(r["mainThread"], json::parse(R"({"ok":true})"));
  // 1n is a BigInt, which JSON cannot represent. Only the type of the error is checked, as its
  // wording belongs to the engine.
  EXPECT_TRUE(r["notJson"]["err"].is_string());
  // Two posts that are not strings and seven malformed texts, sent straight to the message handler
  // without the pasteloBridge wrapper.
  ASSERT_EQ(r["raw"].size(), 9u);
  for (const auto& raw : r["raw"]) {
    ASSERT_TRUE(raw["ok"].is_string()) << raw;  // refusals come back as "t" + text
    EXPECT_EQ(raw["ok"].get<std::string>().front(), 't') << raw;
  }
  // The script sends a string of 17 MiB, which is over the message limit.
  EXPECT_EQ(r["huge"], json::parse(R"({"err":"Bridge message too large"})"));
  // Odd calls are answered in the handler and even ones from a task, so replies may arrive out of
  // order; each must still reach the call with its own index.
  EXPECT_EQ(r["burst"], 2000);

  EXPECT_EQ(r["emitFailures"], json::array());
  EXPECT_EQ(r["events"], kPayloads);
  EXPECT_EQ(r["eventsSecondListener"], kPayloads.size());
  // One more event was emitted after both listeners were removed. The count not growing shows that
  // it was not delivered.
  EXPECT_EQ(r["afterUnlisten"], kPayloads.size());
  EXPECT_EQ(r["notes"], json::parse(R"([{"has_update":false,"version":"0.1.0","changelog":["a"]}])"));
  // The notes went to the first subscriber, so the second finds none waiting.
  EXPECT_EQ(r["lateNotes"], 0);
  EXPECT_TRUE(r["badListen"]["err"].is_string());
}

// Counts connections to a loopback port: any request from the page is a leak.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in address is still 0, so the system picks a free one, and getsockname reads back
    // which.
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Listening starts before the thread does, so a connection made as soon as the constructor
    // returns is queued, not refused.
    listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        int client = accept(fd_, nullptr, nullptr);
        // accept fails once the destructor shuts the socket down, and that is how the thread ends.
        if (client < 0) return;
        // Counted before anything is read, so a connection that sends nothing counts too.
        ++connections_;
        timeval wait{2, 0};  // a pre-connected socket sends nothing
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char request[256] = "(no request)";
        // At most 255 of the 256 bytes are filled, so the zero at the end still terminates the
        // text.
        if (read(client, request, sizeof request - 1) <= 0) std::strcpy(request, "(no request)");
        {
          std::lock_guard lock(mutex_);
          // Keeps the request line only, for example "GET /frame HTTP/1.1"; without a carriage
          // return the whole text stays.
          requests_.push_back(std::string(request).substr(0, std::string(request).find('\r')));
        }
        // If a frame did load this page, its message to the parent would show up in the test's
        // messages list.
        const char answer[] =
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<script>parent.postMessage('in')</script>";
        (void)!write(client, answer, sizeof answer - 1);
        close(client);
      }
    });
  }
  ~LoopbackListener() {
    // Shutdown wakes the thread blocked in accept, which close alone does not guarantee on Linux.
    // Joining before that would hang.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

TEST(ShellBridge, KeepsForeignFramesNavigationsAndWindowsOut) {
  LoopbackListener foreign;
  const std::string origin = "http://127.0.0.1:" + std::to_string(foreign.port());
  // The script tries four ways out: a frame, window.open, a clicked link with target _blank, and a
  // change of its own location. It then waits for the frame to settle or two seconds to pass, plus
  // one second more, so that a slow connection is still counted.
  ShellHarness harness(with_values(R"JS(
    const foreign = ORIGIN;
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const frame = document.createElement('iframe');
    const frameSettled = new Promise((resolve) => { frame.onload = resolve; frame.onerror = resolve; });
    frame.src = foreign + '/frame';
    document.body.appendChild(frame);
    const opened = window.open(foreign + '/window');
    const link = document.createElement('a');
    link.href = foreign + '/link';
    link.target = '_blank';
    document.body.appendChild(link);
    link.click();
    const messages = [];
    window.addEventListener('message', (e) => messages.push(e.origin));
    location.href = foreign + '/top';
    await Promise.race([frameSettled, sleep(2000)]);
    await sleep(1000);
    await window.pasteloBridge.invoke('report', {
      href: location.href, opened: opened === null, messages, bridge: typeof window.pasteloBridge,
    });
  )JS",
                                   {{"ORIGIN", json(origin).dump()}}));
  ASSERT_EQ(harness.run(), 0);
  ASSERT_TRUE(harness.report);
  // The page can only report this if the attempted navigation left it running at its own address.
  EXPECT_EQ((*harness.report)["href"], "app://localhost/");
  EXPECT_EQ((*harness.report)["opened"], true);
  EXPECT_EQ((*harness.report)["messages"], json::array());
  // On failure the recorded request lines are printed, and their paths tell which of the attempts
  // got through.
  EXPECT_EQ(foreign.connections(), 0) << ::testing::PrintToString(foreign.requests());
}

}  // namespace
}  // namespace pastelo
