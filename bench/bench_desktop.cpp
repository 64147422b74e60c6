// Desktop programs as the X server sees them, the bar beside its reference programs in the same run:
//   startup COUNT PROGRAM...          from the start of each program to its window mapped, in turns
//   memory COUNT SETTLE_MS PROGRAM...  PSS and private dirty memory of each, all running, SETTLE_MS after mapping
//   idle SECONDS BAR                  the CPU time and context switches of the running bar over SECONDS
//   churn SECONDS BAR CGROUP CHURN...  the running bar over SECONDS of quiet, then SECONDS under each churn (a
//                                     program that changes the network until it is ended): its tool runs, its own
//                                     CPU time and context switches, and the CPU time of its cgroup (the bar and
//                                     its tool runs; "-" for none)
// A program's window is the one whose WM_CLASS instance is the program's file name, as Qt names it.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/measure.h"
#include "system/xcb_reply.h"

namespace {

constexpr std::chrono::seconds kMapLimit{20};
constexpr std::chrono::milliseconds kEndLimit{5000};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_desktop: %s\n", what.c_str());
  std::exit(1);
}

using sondel::XcbReply;

// Watches the root window for new top-level windows and then each window itself, so that its MapNotify arrives
// whether a window manager reparents it into a frame or not.
class MapWatcher {
 public:
  MapWatcher() {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_) != 0) Fail("cannot reach the X server (DISPLAY)");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    Select(root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    xcb_flush(connection_);
  }
  ~MapWatcher() { xcb_disconnect(connection_); }
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  // The moment a window of `instance` was mapped, and the window; nothing when none was mapped in time.
  std::optional<std::pair<bench::Clock::time_point, xcb_window_t>> WaitForMap(const std::string& instance) {
    const auto deadline = bench::Clock::now() + kMapLimit;
    while (XcbReply<xcb_generic_event_t> event = NextEvent(deadline)) {
      const auto now = bench::Clock::now();
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
        if (created->parent != root_) continue;
        Select(created->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // Should the window have been mapped before the selection took, its state says so.
        if (Mapped(created->window) && IsOf(created->window, instance)) return Checked(now, created->window);
      } else if (type == XCB_MAP_NOTIFY) {
        const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
        if (IsOf(mapped->window, instance)) return Checked(now, mapped->window);
      }
    }
    return std::nullopt;
  }

  // Waits until `window` is destroyed, then drops every event still queued, so the next run starts clean.
  void WaitForDestroy(xcb_window_t window) {
    const auto deadline = bench::Clock::now() + kEndLimit;
    while (XcbReply<xcb_generic_event_t> event = NextEvent(deadline)) {
      if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
          reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == window) {
        break;
      }
    }
    // A round trip: every event sent before the reply is in the queue by now.
    const XcbReply<xcb_get_input_focus_reply_t> round_trip(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (XcbReply<xcb_generic_event_t> stale{xcb_poll_for_event(connection_)}) {
    }
  }

 private:
  // A program whose start failed shows a message box instead of its window; timing that would measure nothing.
  std::pair<bench::Clock::time_point, xcb_window_t> Checked(bench::Clock::time_point when, xcb_window_t window) {
    const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t dialog = Atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr));
    if (reply && reply->format == 32) {
      const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        if (types[i] == dialog) Fail("the program showed a dialog instead of its window (did its start fail?)");
      }
    }
    return {when, window};
  }

  xcb_atom_t Atom(std::string_view name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  void Select(xcb_window_t window, std::uint32_t mask) {
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }

  bool Mapped(xcb_window_t window) {
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
  }

  bool IsOf(xcb_window_t window, const std::string& instance) {
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
    if (!reply || reply->format != 8) return false;
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string text(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return text.substr(0, text.find('\0')) == instance;
  }

  XcbReply<xcb_generic_event_t> NextEvent(bench::Clock::time_point deadline) {
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) return XcbReply<xcb_generic_event_t>(event);
      if (xcb_connection_has_error(connection_) != 0) Fail("lost the X server");
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - bench::Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(left));
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

struct Running {
  pid_t pid;
  xcb_window_t window;
  bench::Clock::time_point started;
  bench::Clock::time_point mapped;
};

Running StartAndWaitForMap(MapWatcher& watcher, const std::string& program) {
  const std::string instance = std::filesystem::path(program).filename().string();
  const auto started = bench::Clock::now();
  const std::optional<pid_t> pid = bench::Spawn({program});
  if (!pid) Fail("cannot start " + program);
  const auto mapped = watcher.WaitForMap(instance);
  if (!mapped) {
    bench::Terminate(*pid, kEndLimit);
    Fail(program + " mapped no window");
  }
  return {*pid, mapped->second, started, mapped->first};
}

void End(MapWatcher& watcher, const Running& running) {
  bench::Terminate(running.pid, kEndLimit);
  watcher.WaitForDestroy(running.window);
}

std::string NameOf(const std::string& program) { return std::filesystem::path(program).filename().string(); }

int Startup(int count, const std::vector<std::string>& programs) {
  MapWatcher watcher;
  std::vector<std::vector<double>> elapsed_ns(programs.size());
  // One round first warms the disk cache and the font cache for all alike; the order turns each round so that
  // none always runs right after the same other.
  for (int round = -1; round < count; ++round) {
    for (std::size_t turn = 0; turn < programs.size(); ++turn) {
      const std::size_t which = (turn + static_cast<std::size_t>(round + 1)) % programs.size();
      const Running running = StartAndWaitForMap(watcher, programs[which]);
      End(watcher, running);
      if (round >= 0) {
        elapsed_ns[which].push_back(std::chrono::duration<double, std::nano>(running.mapped - running.started).count());
      }
    }
  }
  for (std::size_t which = 0; which < programs.size(); ++which) {
    bench::Emit("startup_" + NameOf(programs[which]) + "_ns", bench::Median(elapsed_ns[which]));
  }
  return 0;
}

// All programs run at once while they are measured: each then shares the libraries with the same processes, so
// their PSS compare fairly whatever else the machine runs.
int MemoryAfterStart(int count, int settle_ms, const std::vector<std::string>& programs) {
  MapWatcher watcher;
  std::vector<std::vector<double>> pss(programs.size()), dirty(programs.size());
  for (int round = 0; round < count; ++round) {
    std::vector<Running> running;
    for (const std::string& program : programs) running.push_back(StartAndWaitForMap(watcher, program));
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    for (std::size_t which = 0; which < programs.size(); ++which) {
      const std::optional<bench::Memory> memory = bench::ReadMemory(running[which].pid);
      if (!memory) Fail("cannot read the memory of " + programs[which]);
      pss[which].push_back(memory->pss_kib);
      dirty[which].push_back(memory->private_dirty_kib);
    }
    for (const Running& one : running) End(watcher, one);
  }
  for (std::size_t which = 0; which < programs.size(); ++which) {
    bench::Emit("pss_" + NameOf(programs[which]) + "_kib", bench::Median(pss[which]));
    bench::Emit("private_dirty_" + NameOf(programs[which]) + "_kib", bench::Median(dirty[which]));
  }
  return 0;
}

int Idle(int seconds, const std::string& bar) {
  MapWatcher watcher;
  const Running running = StartAndWaitForMap(watcher, bar);
  // Past start-up: what is left is the bar's steady running, its refreshes included.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::optional<bench::Activity> before = bench::ReadActivity(running.pid);
  const int fds_before = bench::CountOpenDescriptors(running.pid);
  const auto start = bench::Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::optional<bench::Activity> after = bench::ReadActivity(running.pid);
  const double elapsed_s = bench::NanosecondsSince(start) / 1e9;
  const int fds_after = bench::CountOpenDescriptors(running.pid);
  End(watcher, running);
  if (!before || !after) Fail("cannot read the bar's threads");
  bench::Emit("idle_seconds", elapsed_s);
  bench::Emit("idle_cpu_ns", after->cpu_ns - before->cpu_ns);
  bench::Emit("idle_switches", after->switches - before->switches);
  bench::Emit("idle_fds_before", fds_before);
  bench::Emit("idle_fds_after", fds_after);
  return 0;
}

// Counts the reports that the bar's tool finishes in its report folder: one for each run of the tool.
class ToolRuns {
 public:
  explicit ToolRuns(const std::filesystem::path& runtime) : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
      if (entry.path().filename().string().starts_with("sondel-") && entry.is_directory()) {
        inotify_add_watch(inotify_, entry.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        return;
      }
    }
    Fail("the bar has no report folder in " + runtime.string());
  }
  ~ToolRuns() { close(inotify_); }
  ToolRuns(const ToolRuns&) = delete;
  ToolRuns& operator=(const ToolRuns&) = delete;

  // The runs finished since the last call.
  int Take() {
    alignas(inotify_event) char buffer[4096];
    int runs = 0;
    for (;;) {
      const ssize_t got = read(inotify_, buffer, sizeof buffer);
      if (got <= 0) return runs;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // The tool writes a hidden file and renames it into place; the bar's own lock and folder stay quiet.
        if (event->len > 0 && event->name[0] != '.') ++runs;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int inotify_;
};

double CgroupCpuNs(const std::string& cgroup) {
  if (cgroup == "-") return 0;
  std::ifstream usage(cgroup + "/cpuacct.usage");
  double ns = 0;
  if (!(usage >> ns)) Fail("cannot read " + cgroup + "/cpuacct.usage");
  return ns;
}

int Churn(int seconds, const std::string& bar, const std::string& cgroup, const std::vector<std::string>& churns) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) Fail("XDG_RUNTIME_DIR is not set");
  MapWatcher watcher;
  const Running running = StartAndWaitForMap(watcher, bar);
  if (cgroup != "-") {
    std::ofstream procs(cgroup + "/cgroup.procs");
    procs << running.pid << std::endl;
    if (!procs) Fail("cannot move the bar into " + cgroup);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ToolRuns runs(runtime);
  std::vector<std::string> phases{"quiet"};
  phases.insert(phases.end(), churns.begin(), churns.end());
  for (const std::string& phase : phases) {
    std::optional<pid_t> churn;
    if (phase != "quiet" && !(churn = bench::Spawn({phase}))) Fail("cannot start " + phase);
    const std::optional<bench::Activity> before = bench::ReadActivity(running.pid);
    const double cgroup_before = CgroupCpuNs(cgroup);
    runs.Take();
    const auto start = bench::Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<bench::Activity> after = bench::ReadActivity(running.pid);
    const double cgroup_after = CgroupCpuNs(cgroup);
    const int tool_runs = runs.Take();
    const double elapsed_s = bench::NanosecondsSince(start) / 1e9;
    if (churn) bench::Terminate(*churn, kEndLimit);
    if (!before || !after) Fail("cannot read the bar's threads");
    const std::string name = phase == "quiet" ? phase : std::filesystem::path(phase).stem().string();
    bench::Emit(name + "_seconds", elapsed_s);
    bench::Emit(name + "_tool_runs", tool_runs);
    bench::Emit(name + "_cpu_ns", after->cpu_ns - before->cpu_ns);
    bench::Emit(name + "_switches", after->switches - before->switches);
    if (cgroup != "-") bench::Emit(name + "_cgroup_cpu_ns", cgroup_after - cgroup_before);
  }
  End(watcher, running);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() >= 3 && words[0] == "startup") {
    return Startup(bench::CountArgument(argv[2]), {words.begin() + 2, words.end()});
  }
  if (words.size() >= 4 && words[0] == "memory") {
    return MemoryAfterStart(bench::CountArgument(argv[2]), bench::CountArgument(argv[3]),
                            {words.begin() + 3, words.end()});
  }
  if (words.size() == 3 && words[0] == "idle") return Idle(bench::CountArgument(argv[2]), words[2]);
  if (words.size() >= 5 && words[0] == "churn") {
    return Churn(bench::CountArgument(argv[2]), words[2], words[3], {words.begin() + 4, words.end()});
  }
  std::fputs(
      "usage: bench_desktop startup COUNT PROGRAM... | memory COUNT SETTLE_MS PROGRAM... | idle SECONDS BAR | churn "
      "SECONDS BAR CGROUP CHURN...\n",
      stderr);
  return 2;
}
