// The Chromium-embedding peer: the bare window's job in Qt 6 WebEngine. A window with a web
// view loads a one-line module page from a custom scheme; a QWebChannel object answers the
// bridge pings and takes the probe's marks, timed here on the native side. Prints
// "<monotonic seconds> <label>" lines like the other two programs (bench/shell/probe.cpp).
// Needs QTWEBENGINE_DISABLE_SANDBOX=1 when run as root.
#include <time.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>
#include <vector>

namespace {

// Same clock as the other programs, so their times can be compared.
double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void mark(const char* label) {
  std::printf("%.9f %s\n", now_seconds(), label);
  std::fflush(stdout);
}

// In the app's page colour, with a block of content: the screen figures compare like with like.
constexpr const char* kPage =
    "<!doctype html><html style=\"background:#fff8f0\"><body style=\"margin:0\">"
    "<div style=\"margin:200px auto 0;width:320px;height:96px;background:#954506\"></div>"
    "<p style=\"text-align:center;font:24px sans-serif;color:#333\">Pastelo</p>"
    "<script type=\"module\" src=\"/main.js\"></script>";
// Calls the window.__probe that the injected script defines, so that script must have run first.
// The data-ready attribute then satisfies its ready test.
constexpr const char* kModule = "window.__probe('script'); document.body.dataset.ready = '1';\n";

// Serves the module for /main.js and the page for any other path.
class BareScheme : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const bool module = job->requestUrl().path() == "/main.js";
    // The job is the buffer's parent, so the buffer lives as long as the request and is deleted
    // with it.
    auto* buffer = new QBuffer(job);
    buffer->setData(module ? kModule : kPage);
    job->reply(module ? "text/javascript" : "text/html", buffer);
  }
};

// What the page reaches: ping answers at once; post records a mark with the native clock.
class Probe : public QObject {
  Q_OBJECT
 public:
  // The web channel hands the return value to the callback the page passes, here the resolve
  // function of the ping's promise.
  Q_INVOKABLE QString ping() { return QStringLiteral("pong"); }
  Q_INVOKABLE void post(const QString& label) {
    // Taken before the label is examined, so the handling does not count.
    const double at = now_seconds();
    if (label == "mark") {
      // Kept in memory, since output between pings would lengthen the next interval.
      marks_.push_back(at);
      return;
    }
    if (label == "rtt-done") {
      std::printf("%.9f rtt", at);
      // Starts at the second mark, as each figure is the gap to the one before: 1001 marks give
      // 1000 figures in microseconds.
      for (std::size_t i = 1; i < marks_.size(); ++i) std::printf(" %.1f", (marks_[i] - marks_[i - 1]) * 1e6);
      std::printf("\n");
    } else {
      std::printf("%.9f %s\n", at, label.toUtf8().constData());
    }
    std::fflush(stdout);
  }

 private:
  std::vector<double> marks_;
};

// The channel connects asynchronously, so labels posted before then wait in the queue and are sent
// in order once it is up. Such a label gets the time of its delivery, because the clock is read in
// Probe::post. The pings use the probe object directly and rely on the channel being connected by
// the time the delay has passed. Setting window.__benchRtt to false leaves them out.
constexpr const char* kProbe = R"JS((() => {
  const queue = [];
  let probe = null;
  window.__probe = (label) => (probe ? probe.post(label) : queue.push(label));
  new QWebChannel(qt.webChannelTransport, (channel) => {
    probe = channel.objects.probe;
    for (const label of queue.splice(0)) probe.post(label);
  });
  window.__probe('docstart');
  document.addEventListener('DOMContentLoaded', () => window.__probe('domready'));
  const ping = () => new Promise((resolve) => probe.ping(resolve));
  const rounds = 1000, warmup = 20;
  const runPings = async () => {
    for (let i = 0; i < warmup; i++) await ping();
    probe.post('mark');
    for (let i = 0; i < rounds; i++) {
      await ping();
      probe.post('mark');
    }
    probe.post('rtt-done');
  };
  const ready = () => document.body && document.body.dataset.ready === '1';
  const rendered = () => {
    window.__probe('content');
    requestAnimationFrame(() => setTimeout(() => {
      window.__probe('render');
      setTimeout(() => { if (window.__benchRtt !== false) runPings(); }, Number(window.__benchRttDelay || 3000));
    }, 0));
  };
  const observer = new MutationObserver(() => {
    if (!ready()) return;
    observer.disconnect();
    rendered();
  });
  observer.observe(document, { subtree: true, childList: true, attributes: true });
})();)JS";

}  // namespace

// The order matters: the scheme comes before the application object, and the handler, script and
// channel before the load.
int main(int argc, char** argv) {
  mark("main");
  QWebEngineUrlScheme scheme("bare");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Browsers fetch module scripts under the CORS rules, so the scheme has to take part in them for
  // /main.js to load.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  // Qt WebEngine requires custom schemes to be registered before the application object is
  // created.
  QWebEngineUrlScheme::registerScheme(scheme);
  QApplication app(argc, argv);
  // Keeps the label of the GTK programs so the outputs line up; here it means that QApplication is
  // ready.
  mark("gtk-ready");

  // The profile does not take ownership. Declared before the view, the handler is destroyed after
  // it.
  BareScheme handler;
  QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("bare", &handler);
  QWebEngineView view;
  view.resize(800, 600);

  QFile channel_js(":/qtwebchannel/qwebchannel.js");
  channel_js.open(QIODevice::ReadOnly);
  QString delay = qEnvironmentVariable("BENCH_RTT_DELAY_MS", "3000");
  QWebEngineScript script;
  // The library defines QWebChannel, which the probe uses at once, so it comes first. The delay is
  // set in between, before the probe's code reads it.
  script.setSourceCode(QString::fromUtf8(channel_js.readAll()) + "\nwindow.__benchRttDelay = " + delay + ";\n" +
                       QString::fromUtf8(kProbe));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The page's module calls window.__probe, so the script must share the page's own world instead
  // of an isolated one.
  script.setWorldId(QWebEngineScript::MainWorld);
  view.page()->scripts().insert(script);

  Probe probe;
  QWebChannel channel;
  // The name is the one the script looks up in channel.objects. The channel does not own the
  // probe, which is declared earlier and so outlives it.
  channel.registerObject("probe", &probe);
  view.page()->setWebChannel(&channel);
  // The success flag is ignored, so a failed load prints the same mark.
  QObject::connect(view.page(), &QWebEnginePage::loadFinished, [] { mark("load-finished"); });
  mark("view-created");
  view.load(QUrl("bare://localhost/"));
  view.show();
  return app.exec();
}

#include "qt_peer.moc"
