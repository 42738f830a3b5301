// tovrask-window-bench: the program's main window under a flood, one measurement per run,
// offscreen inside the isolated LAN. tovrask-flood-bench starts it and reads its results,
// one "key value" line each, from standard output.
//
//   --measure drain --count N --senders K   rate from the first datagram to the last row
//   --measure bursts --senders K            loss for bursts of 1,000, 10,000 and 50,000
//   --measure memory --rows N               resident bytes per row beyond the records
//   --sender-processors A-B                 pins the sender processes (see Flood.h)
//   --burst-rate R                          the bursts' replies per second (0: as fast as
//                                           the senders can)
//   --accessibility on                      with the accessibility layer active, as it is
//                                           when a screen reader runs: every notification
//                                           the list sends is taken and its object asked
//                                           for, as an assistive technology does
//   --measure sustained --seconds S         a flood of S seconds: rows and resident memory
//                                           once the row cap is reached, memory after a
//                                           Scan, the longest pause of the event loop
//   --measure close                         prints "ready <port>" once the window is up,
//                                           closes it 200 ms after the first row arrives
//                                           and prints "close_ns <t>"; whoever started it
//                                           floods the port and times the exit

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BareLoop.h"
#include "bench/Flood.h"
#include "mainwnd/DeviceListDlg.h"
#include "net/UdpSocket.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Testing.h"

namespace {

struct Options {
  std::string measure;
  std::uint32_t count = 200'000;
  int senders = 4;
  std::uint32_t rows = 100'000;
  int seconds = 60;
  bool accessibility = false;
  double burstRate = 0;
};

// Notifications the accessibility layer delivered, with their objects' interfaces built.
std::uint64_t g_accessibilityEvents = 0;

void TakeAccessibilityUpdate(QAccessibleEvent* event) {
  ++g_accessibilityEvents;
  if (QAccessibleInterface* target = event->accessibleInterface(); target != nullptr) {
    (void)target->role();
  }
}

Options g_options;

// The window as the program has it; the bench reads its socket, list and table.
class CBenchDlg : public CDeviceListDlg {
 public:
  using CDeviceListDlg::m_devices;
  using CDeviceListDlg::m_list;
  using CDeviceListDlg::m_sock;
  using CDeviceListDlg::OnScan;
};

// How long the window may stay without a new row once the senders are done before a
// run counts as finished.
constexpr std::int64_t kQuietNs = 300'000'000;

void Emit(const char* key, double value) {
  std::printf("%s %.3f\n", key, value);
  std::fflush(stdout);
}

// The processor time each thread of this process has had so far, in nanoseconds.
std::map<long, std::int64_t> ThreadCpuNs() {
  std::map<long, std::int64_t> times;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    std::int64_t ns = 0;
    if (in >> ns) {
      times[std::strtol(task.path().filename().c_str(), nullptr, 10)] = ns;
    }
  }
  return times;
}

// io_uring instances this process holds (the receiver's, when it receives that way), seen
// as any other program would see them: descriptors that name an io_uring.
int RingsHeld() {
  int rings = 0;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(fd.path(), linkError).string() == "anon_inode:[io_uring]") {
      ++rings;
    }
  }
  return rings;
}

// Context switches of one thread of this process so far: waits (voluntary) and
// preemptions.
std::pair<long, long> ThreadSwitches(long tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  long voluntary = 0;
  long preempted = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      voluntary = std::strtol(line.c_str() + 24, nullptr, 10);
    } else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      preempted = std::strtol(line.c_str() + 27, nullptr, 10);
    }
  }
  return {voluntary, preempted};
}

std::int64_t ThisThreadCpuNs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Lets one flood run into the open window and calls `finished` on the user-interface
// thread once every reply is a row or none came for a while after the senders finished.
class FloodIntoWindow {
 public:
  FloodIntoWindow(CBenchDlg& dlg, std::uint32_t count, int senders,
                  std::function<void(const bench::RunResult&)> finished, double rate = 0)
      : m_dlg(dlg), m_count(count), m_senders(senders), m_rate(rate), m_finished(std::move(finished)) {}

  void Start() {
    m_result = {};
    m_result.port = net::LocalPort(m_dlg.m_sock);
    m_result.bufferReported = net::ReceiveBufferSize(m_dlg.m_sock);
    m_flood = std::make_unique<bench::Flood>();
    if (!m_flood->Prepare(
            {"127.0.0.1", static_cast<std::uint16_t>(m_result.port), m_count, m_senders, 0, m_rate})) {
      m_result.failure = "cannot start the sender processes";
      m_finished(m_result);
      return;
    }
    m_rows = m_dlg.m_list.GetItemCount();
    m_rowsBefore = m_rows;
    m_cpuBefore = ThreadCpuNs();
    m_lastChangeNs = 0;
    m_sendersDoneNs = 0;
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_flood->Go();
    m_timer.start();
  }

 private:
  void Poll() {
    const std::int64_t now = bench::NowNs();
    const int rows = m_dlg.m_list.GetItemCount();
    if (rows != m_rows) {
      m_rows = rows;
      m_lastChangeNs = now;
      m_uiCpuAtLastChangeNs = ThisThreadCpuNs();
    }
    if (m_sendersDoneNs == 0 && m_flood->Done()) {
      m_sendersDoneNs = now;
    }
    const bool all = static_cast<std::uint32_t>(rows) >= m_count;
    const bool quiet = m_sendersDoneNs != 0 && now - std::max(m_sendersDoneNs, m_lastChangeNs) > kQuietNs;
    if (!all && !quiet) {
      return;
    }
    m_timer.stop();
    QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
    m_result.flood = m_flood->Wait();
    TakeBusy();
    m_flood.reset();
    bench::Tally tally(m_count, m_senders);
    for (int i = 0; i < rows; ++i) {
      const CString serial = m_dlg.m_list.GetItemText(i, 2);
      tally.Add(std::string_view(serial.GetString(), static_cast<std::size_t>(serial.GetLength())));
    }
    bench::TakeCounts(tally, m_result);
    // From the first send (the first datagram is in the buffer microseconds later) to the
    // poll that saw the last row.
    m_result.firstNs = m_result.flood.startNs;
    m_result.lastNs = m_lastChangeNs;
    m_result.ok = m_result.flood.ok && static_cast<std::size_t>(rows) == m_dlg.m_devices.size();
    if (!m_result.ok) {
      m_result.failure = m_result.flood.ok ? "rows and records disagree" : "a sender failed";
    }
    m_finished(m_result);
  }

  // How busy this (the user-interface) thread and the busiest other thread (the receiver)
  // were from the first send to the last row. The receiver's share is read at the end,
  // which adds nothing: once the rows stop coming it sleeps in its receive.
  void TakeBusy() {
    const std::map<long, std::int64_t> after = ThreadCpuNs();
    const long self = ::gettid();
    std::int64_t ui = 0;
    std::int64_t other = 0;
    long receiver = 0;
    for (const auto& [tid, ns] : after) {
      const auto before = m_cpuBefore.find(tid);
      const std::int64_t used = ns - (before != m_cpuBefore.end() ? before->second : 0);
      if (tid == self) {
        ui = m_uiCpuAtLastChangeNs - (before != m_cpuBefore.end() ? before->second : 0);
      } else if (used > other) {
        other = used;
        receiver = tid;
      }
    }
    // The receiver thread lives as long as the window, so its counts so far are those of
    // the flood (and of the few waits before it).
    const auto [waits, preemptions] = ThreadSwitches(receiver);
    m_receiverWaits = waits;
    m_receiverPreemptions = preemptions;
    const double span = static_cast<double>(m_lastChangeNs - m_result.flood.startNs);
    m_uiBusy = span > 0 ? 100.0 * static_cast<double>(ui) / span : 0.0;
    m_receiverBusy = span > 0 ? 100.0 * static_cast<double>(other) / span : 0.0;
    const int rows = m_dlg.m_list.GetItemCount() - m_rowsBefore;
    m_receiverNsPerReply = rows > 0 ? static_cast<double>(other) / rows : 0.0;
  }

 public:
  [[nodiscard]] double UiBusy() const { return m_uiBusy; }
  [[nodiscard]] double ReceiverBusy() const { return m_receiverBusy; }
  [[nodiscard]] double ReceiverNsPerReply() const { return m_receiverNsPerReply; }
  [[nodiscard]] long ReceiverWaits() const { return m_receiverWaits; }
  [[nodiscard]] long ReceiverPreemptions() const { return m_receiverPreemptions; }

 private:
  CBenchDlg& m_dlg;
  std::uint32_t m_count;
  int m_senders;
  double m_rate;
  std::function<void(const bench::RunResult&)> m_finished;
  std::unique_ptr<bench::Flood> m_flood;
  bench::RunResult m_result;
  QTimer m_timer;
  int m_rows = 0;
  int m_rowsBefore = 0;
  std::int64_t m_lastChangeNs = 0;
  std::int64_t m_sendersDoneNs = 0;
  std::map<long, std::int64_t> m_cpuBefore;
  std::int64_t m_uiCpuAtLastChangeNs = 0;
  double m_uiBusy = 0;
  double m_receiverBusy = 0;
  double m_receiverNsPerReply = 0;
  long m_receiverWaits = 0;
  long m_receiverPreemptions = 0;
};

void MeasureDrain(CBenchDlg& dlg) {
  static std::unique_ptr<FloodIntoWindow> run;
  run = std::make_unique<FloodIntoWindow>(
      dlg, g_options.count, g_options.senders, [&dlg](const bench::RunResult& r) {
        if (!r.ok) {
          std::printf("failure %s\n", r.failure.c_str());
        }
        Emit("buffer", r.bufferReported);
        Emit("rate", r.Rate());
        Emit("offered", r.flood.OfferedRate());
        Emit("received", static_cast<double>(r.unique));
        Emit("out_of_order", static_cast<double>(r.outOfOrder));
        Emit("ui_busy", run->UiBusy());
        Emit("receiver_busy", run->ReceiverBusy());
        Emit("receiver_ns_per_reply", run->ReceiverNsPerReply());
        Emit("receiver_waits", static_cast<double>(run->ReceiverWaits()));
        Emit("receiver_preemptions", static_cast<double>(run->ReceiverPreemptions()));
        Emit("accessibility_active", QAccessible::isActive() ? 1 : 0);
        Emit("accessibility_events", static_cast<double>(g_accessibilityEvents));
        Emit("rings", RingsHeld());
        dlg.EndDialog(IDOK);
      });
  run->Start();
}

void MeasureBursts(CBenchDlg& dlg) {
  static const std::uint32_t sizes[] = {1'000, 10'000, 50'000};
  static std::size_t next = 0;
  static std::unique_ptr<FloodIntoWindow> run;
  static std::function<void()> startNext;
  startNext = [&dlg] {
    if (next == std::size(sizes)) {
      dlg.EndDialog(IDOK);
      return;
    }
    dlg.ClearDevices();
    const std::uint32_t size = sizes[next];
    run = std::make_unique<FloodIntoWindow>(
        dlg, size, g_options.senders,
        [size](const bench::RunResult& r) {
          const std::string key = "lost_" + std::to_string(size);
          if (!r.ok) {
            std::printf("failure %s\n", r.failure.c_str());
          }
          Emit(key.c_str(), static_cast<double>(r.lost));
          Emit(("out_of_order_" + std::to_string(size)).c_str(), static_cast<double>(r.outOfOrder));
          ++next;
          // Start the next burst from the event loop, not from inside this run's poll.
          QTimer::singleShot(0, [] { startNext(); });
        },
        g_options.burstRate);
    run->Start();
  };
  startNext();
}

void MeasureMemory(CBenchDlg& dlg) {
  // The rows are added as the hand-over adds a batch of replies: AddDevice per reply
  // inside one list batch. The table's slack beyond its records counts against the rows.
  dlg.ClearDevices();
  ::malloc_trim(0);
  const long before = bench::ResidentBytes();
  constexpr std::uint32_t kBatch = 1'000;
  std::vector<std::string> texts;
  texts.reserve(kBatch);
  std::int64_t addingNs = 0;
  for (std::uint32_t i = 0; i < g_options.rows; i += kBatch) {
    texts.clear();
    for (std::uint32_t k = i; k < i + kBatch && k < g_options.rows; ++k) {
      texts.push_back(bench::FloodReply(k));
    }
    const std::int64_t start = bench::NowNs();
    {
      CListCtrl::Batch batch(dlg.m_list);
      for (const std::string& text : texts) {
        dlg.AddDevice(text.c_str(), "2026-12-18 10:00:00");
      }
    }
    addingNs += bench::NowNs() - start;
  }
  texts = {};
  // Let the view lay the rows out and paint once, as it would on screen.
  Emit("add_ns_per_row", static_cast<double>(addingNs) / g_options.rows);
  QTimer::singleShot(50, [&dlg, before] {
    ::malloc_trim(0);
    const long after = bench::ResidentBytes();
    const double rows = dlg.m_list.GetItemCount();
    const double records = static_cast<double>(dlg.m_devices.size() * sizeof(protocol::DeviceRecord));
    Emit("rows", rows);
    Emit("resident_delta", static_cast<double>(after - before));
    Emit("bytes_per_row", (static_cast<double>(after - before) - records) / rows);
    dlg.EndDialog(IDOK);
  });
}

// The event loop's latency: a timer every 10 ms notes how late it fires. A pause of the
// user-interface thread (a long drain, storage that grows by copying, the view laying out
// its rows) shows as a late tick.
class LatencyProbe {
 public:
  static constexpr std::int64_t kIntervalNs = 10'000'000;

  explicit LatencyProbe(std::function<int()> rows) : m_rows(std::move(rows)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(static_cast<int>(kIntervalNs / 1'000'000));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    m_lastNs = bench::NowNs();
    m_lastCpuNs = ThisThreadCpuNs();
    m_timer.start();
  }
  void Stop() { m_timer.stop(); }
  /// The longest lateness so far, in milliseconds, and the rows in the list after it.
  [[nodiscard]] double MaxLateMs() const { return static_cast<double>(m_maxLateNs) / 1e6; }
  [[nodiscard]] int RowsAtMax() const { return m_rowsAtMax; }
  /// The processor time this thread had during the longest interval: near the interval
  /// itself when the thread was working, near nothing when it waited for a processor.
  [[nodiscard]] double CpuAtMaxMs() const { return static_cast<double>(m_cpuAtMaxNs) / 1e6; }
  /// Ticks later than 50 ms.
  [[nodiscard]] int LateTicks() const { return m_lateTicks; }

 private:
  void Tick() {
    const std::int64_t now = bench::NowNs();
    const std::int64_t cpu = ThisThreadCpuNs();
    const std::int64_t late = now - m_lastNs - kIntervalNs;
    if (late > m_maxLateNs) {
      m_maxLateNs = late;
      m_rowsAtMax = m_rows();
      m_cpuAtMaxNs = cpu - m_lastCpuNs;
    }
    m_lastNs = now;
    m_lastCpuNs = cpu;
    if (late > 50'000'000) {
      ++m_lateTicks;
    }
  }

  std::function<int()> m_rows;
  QTimer m_timer;
  std::int64_t m_lastNs = 0;
  std::int64_t m_maxLateNs = 0;
  std::int64_t m_lastCpuNs = 0;
  std::int64_t m_cpuAtMaxNs = 0;
  int m_rowsAtMax = 0;
  int m_lateTicks = 0;
};

// A flood that lasts: the window fills up to its row cap and then drops what comes, with
// its resident memory sampled every second; once the senders stop, a Scan empties it and
// what the process holds after it is read again.
void MeasureSustained(CBenchDlg& dlg) {
  struct State {
    std::unique_ptr<bench::Flood> flood;
    std::unique_ptr<LatencyProbe> probe;
    QTimer sample;
    long startRss = 0;
    long capRss = -1;       // at the first sample that found the list full
    long maxAfterCap = -1;  // the most of the samples from 2 s after that on
    std::int64_t startNs = 0;
    std::int64_t capNs = 0;
    bench::FloodReport report;
  };
  static State state;
  state.startRss = bench::ResidentBytes();
  state.probe = std::make_unique<LatencyProbe>([&dlg] { return dlg.m_list.GetItemCount(); });
  state.flood = std::make_unique<bench::Flood>();
  constexpr std::uint32_t kDistinct = 200'000;
  if (!state.flood->Prepare({"127.0.0.1", net::LocalPort(dlg.m_sock), kDistinct, g_options.senders,
                             static_cast<std::int64_t>(g_options.seconds) * 1'000'000'000})) {
    std::printf("failure cannot start the sender processes\n");
    dlg.EndDialog(IDCANCEL);
    return;
  }
  state.probe->Start();
  state.startNs = bench::NowNs();
  state.flood->Go();
  state.sample.setInterval(1000);
  QObject::connect(&state.sample, &QTimer::timeout, [&dlg] {
    const std::int64_t now = bench::NowNs();
    const long rss = bench::ResidentBytes();
    const int rows = dlg.m_list.GetItemCount();
    if (state.capNs == 0 && static_cast<std::size_t>(rows) >= core::ReplyEngine::kMaxRows) {
      state.capNs = now;
      state.capRss = rss;
    }
    if (state.capNs != 0 && now - state.capNs >= 2'000'000'000) {
      state.maxAfterCap = std::max(state.maxAfterCap, rss);
    }
    if (!state.flood->Done()) {
      return;
    }
    state.sample.stop();
    state.report = state.flood->Wait();
    const long endRss = bench::ResidentBytes();
    // Rows and records in step: every row shows its record.
    bool inStep = static_cast<std::size_t>(rows) == dlg.m_devices.size();
    for (int i = 0; inStep && i < rows; i += 997) {
      inStep = dlg.m_list.GetItemText(i, 2) == CString(dlg.m_devices[static_cast<std::size_t>(i)].serial) &&
               dlg.m_list.GetItemText(i, 1) == CString(dlg.m_devices[static_cast<std::size_t>(i)].ip);
    }
    Emit("offered", state.report.OfferedRate());
    Emit("seconds", static_cast<double>(now - state.startNs) / 1e9);
    Emit("rows", rows);
    Emit("in_step", inStep ? 1 : 0);
    Emit("cap_s", state.capNs != 0 ? static_cast<double>(state.capNs - state.startNs) / 1e9 : -1);
    Emit("rss_start", static_cast<double>(state.startRss));
    Emit("rss_cap", static_cast<double>(state.capRss));
    Emit("rss_max_after_cap", static_cast<double>(state.maxAfterCap));
    Emit("rss_end", static_cast<double>(endRss));
    // The queue may still hold what came last; the Scan comes once it has been drained.
    QTimer::singleShot(500, [&dlg, endRss] {
      dlg.OnScan();
      QTimer::singleShot(1000, [&dlg, endRss] {
        state.probe->Stop();
        const long afterScan = bench::ResidentBytes();
        if (std::getenv("TOVRASK_BENCH_MALLOC_STATS") != nullptr) {
          ::malloc_stats();
        }
        Emit("rows_after_scan", dlg.m_list.GetItemCount());
        Emit("rss_after_scan", static_cast<double>(afterScan));
        Emit("returned_by_scan", static_cast<double>(endRss - afterScan));
        Emit("max_pause_ms", state.probe->MaxLateMs());
        Emit("rows_at_max_pause", state.probe->RowsAtMax());
        Emit("cpu_in_max_pause_ms", state.probe->CpuAtMaxMs());
        Emit("late_ticks", state.probe->LateTicks());
        dlg.EndDialog(IDOK);
      });
    });
  });
  state.sample.start();
}

void MeasureClose(CBenchDlg& dlg) {
  std::printf("ready %u\n", static_cast<unsigned>(net::LocalPort(dlg.m_sock)));
  std::fflush(stdout);
  static QTimer poll;
  static std::int64_t firstRowNs = 0;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&dlg] {
    const std::int64_t now = bench::NowNs();
    if (firstRowNs == 0 && dlg.m_list.GetItemCount() > 0) {
      firstRowNs = now;
    }
    if (firstRowNs != 0 && now - firstRowNs > 200'000'000) {
      poll.stop();
      std::printf("rows_at_close %d\nclose_ns %lld\n", dlg.m_list.GetItemCount(),
                  static_cast<long long>(now));
      std::fflush(stdout);
      // The caption's close box.
      dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  });
  poll.start();
}

bool ParseOptions() {
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype k = 1; k + 1 < args.size(); k += 2) {
    const QString& arg = args[k];
    const QString& value = args[k + 1];
    if (arg == "--measure") {
      g_options.measure = value.toStdString();
    } else if (arg == "--count") {
      g_options.count = value.toUInt();
    } else if (arg == "--senders") {
      g_options.senders = value.toInt();
    } else if (arg == "--accessibility") {
      if (value != "on" && value != "off") {
        return false;
      }
      g_options.accessibility = value == "on";
    } else if (arg == "--seconds") {
      g_options.seconds = value.toInt();
    } else if (arg == "--burst-rate") {
      g_options.burstRate = value.toDouble();
    } else if (arg == "--rows") {
      g_options.rows = value.toUInt();
    } else if (arg == "--sender-processors") {
      const std::vector<int> processors = bench::ParseProcessors(value.toStdString());
      if (processors.empty()) {
        return false;
      }
      bench::SetSenderProcessors(processors);
    } else {
      return false;
    }
  }
  return !g_options.measure.empty() && g_options.count > 1 && g_options.senders > 0 && g_options.rows > 0 &&
         g_options.seconds > 0;
}

class CWindowBenchApp : public CWinApp {
 public:
  // Runs before the layer starts Qt.
  CWindowBenchApp() { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }

  BOOL InitInstance() override {
    const char* lan = std::getenv("TOVRASK_LAN");
    if (lan == nullptr || std::strcmp(lan, "1") != 0) {
      std::fprintf(stderr, "tovrask-window-bench: run it inside the isolated LAN (tests/lan/run)\n");
      m_status = 2;
      return FALSE;
    }
    if (!ParseOptions()) {
      std::fprintf(stderr,
                   "usage: tovrask-window-bench --measure drain|bursts|memory|sustained|close "
                   "[--count N] [--seconds S] "
                   "[--senders K] [--rows N] [--sender-processors A-B] [--accessibility on|off]\n");
      m_status = 2;
      return FALSE;
    }
    CBenchDlg dlg;
    m_pMainWnd = &dlg;
    ui::testing::SetModalHook([&dlg](const ui::testing::ModalInfo& info) {
      if (info.dialog != &dlg) {
        return;
      }
      if (g_options.accessibility) {
        // Once the application and its platform are up: the platform's accessibility
        // turns active as it does when an assistive technology connects.
        QAccessible::installUpdateHandler(&TakeAccessibilityUpdate);
        if (QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
            platform != nullptr) {
          if (QPlatformAccessibility* accessibility = platform->accessibility(); accessibility != nullptr) {
            accessibility->setActive(true);
          }
        }
      }
      if (g_options.measure == "drain") {
        MeasureDrain(dlg);
      } else if (g_options.measure == "bursts") {
        MeasureBursts(dlg);
      } else if (g_options.measure == "memory") {
        MeasureMemory(dlg);
      } else if (g_options.measure == "sustained") {
        MeasureSustained(dlg);
      } else if (g_options.measure == "close") {
        MeasureClose(dlg);
      } else {
        std::fprintf(stderr, "tovrask-window-bench: no measurement %s\n", g_options.measure.c_str());
        dlg.EndDialog(IDCANCEL);
      }
    });
    dlg.DoModal();
    ui::testing::SetModalHook({});
    m_pMainWnd = nullptr;
    if (g_options.measure == "close") {
      // Where the time to exit goes: the window and its receiver are gone by now.
      std::printf("closed_ns %lld\n", static_cast<long long>(bench::NowNs()));
      std::fflush(stdout);
    }
    return FALSE;
  }

  int ExitInstance() override {
    if (g_options.measure == "close") {
      std::printf("exit_instance_ns %lld\n", static_cast<long long>(bench::NowNs()));
      std::fflush(stdout);
    }
    return m_status;
  }

 private:
  int m_status = 0;
};

CWindowBenchApp theApp;

}  // namespace
