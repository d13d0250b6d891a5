#include "tolmek/cluster/cluster.h"

#include <fcntl.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

#include "tolmek/analysis/wire.h"
#include "tolmek/stream/random_source.h"

namespace {

// Work messages: a rank's report to rank 0 (results, maybe a request for
// more), and rank 0's answer to a request (the next batch).
constexpr int kReportTag = 1;
constexpr int kBatchTag = 2;

// The first word of rank 0's broadcasts.
constexpr std::uint64_t kControlRun = 1;
constexpr std::uint64_t kControlEnd = 2;

// Broadcasts carry at most this many bytes each (MPI counts are ints).
constexpr std::size_t kBroadcastChunk = std::size_t{1} << 30;

// Environment variables that change what a task computes. Rank 0 sends its
// values (or their absence) with every run, so that a rank started on
// another node computes what rank 0 would.
const char* const kRunEnvironment[] = {"GSL_RNG_TYPE", "GSL_RNG_SEED",
                                       "QUORVANE_FAIL_TASK"};

// Sleeps a little longer each time nothing happened: 20 us at first, at
// most `cap_us`. Each wake-up costs a little system time, so waits that
// may be long (for the start of a run, for a report) end with longer naps.
class Backoff {
 public:
  explicit Backoff(int cap_us) : cap_us_(cap_us) {}
  void reset() { us_ = 20; }
  std::chrono::microseconds next() {
    const int now = us_;
    us_ = std::min(us_ * 2, cap_us_);
    return std::chrono::microseconds(now);
  }
  void pause() { std::this_thread::sleep_for(next()); }

 private:
  int cap_us_;
  int us_ = 20;
};

// MPI_Wait without spinning: a rank waiting here leaves its core to others.
void wait_quietly(MPI_Request& request, int cap_us) {
  Backoff backoff(cap_us);
  for (;;) {
    int done = 0;
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) return;
    backoff.pause();
  }
}

// Rank 0 sends `header` and then `blob` to every rank; the others receive
// them (their `blob` sized by header[2]).
void broadcast(const Cluster& cluster, std::uint64_t (&header)[3],
               std::string& blob) {
  MPI_Request request;
  MPI_Ibcast(header, 3, MPI_UINT64_T, 0, cluster.control(), &request);
  wait_quietly(request, 10000);
  if (cluster.rank() != 0) blob.resize(static_cast<std::size_t>(header[2]));
  for (std::size_t at = 0; at < blob.size(); at += kBroadcastChunk) {
    const std::size_t n = std::min(kBroadcastChunk, blob.size() - at);
    MPI_Ibcast(blob.data() + at, static_cast<int>(n), MPI_BYTE, 0,
               cluster.control(), &request);
    wait_quietly(request, 1000);
  }
}

int message_size(const Cluster& cluster, const std::string& bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    cluster.abort("a message of " + std::to_string(bytes.size()) +
                  " bytes is too large to send");
  }
  return static_cast<int>(bytes.size());
}

// What a serving rank tells rank 0.
struct Report {
  std::uint32_t want = 0;  // tasks it asks for (0: none)
  bool last = false;       // it has run every task it was handed
  std::vector<TaskResult> results;
  std::string out;  // what its tasks wrote to std::cout
  std::string err;  // and to std::cerr
};

// ---- Rank 0 ----------------------------------------------------------------

// The tasks of one run on rank 0: handed out from the front, to rank 0's
// threads one at a time and to the other ranks in batches; and the results
// as they come in, each passed to the observer under the same lock.
class Hub {
 public:
  Hub(const std::vector<Task>& tasks, RunObserver& observer, int ranks,
      int all_threads)
      : tasks_(tasks),
        observer_(observer),
        all_threads_(all_threads),
        ran_(static_cast<std::size_t>(ranks), 0) {
    results_.reserve(tasks.size());
  }

  // The indices [first, second) of the next at most `want` tasks; an empty
  // range when every task is handed out or a stop was asked for. Batches
  // shrink towards the end so that the last tasks spread over the ranks.
  std::pair<std::size_t, std::size_t> take(std::size_t want) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!stopping_ && observer_.stop_requested()) stopping_ = true;
    if (stopping_) return {next_, next_};
    const std::size_t left = tasks_.size() - next_;
    const std::size_t share = std::max<std::size_t>(
        1, left / (2 * static_cast<std::size_t>(std::max(all_threads_, 1))));
    const std::size_t n = std::min({want, share, left});
    next_ += n;
    return {next_ - n, next_};
  }

  bool stopping() {
    std::lock_guard<std::mutex> lock(mu_);
    return stopping_;
  }

  // For the threads of rank 0.
  bool next(std::size_t& index) {
    const auto range = take(1);
    index = range.first;
    return range.first != range.second;
  }

  // A result of rank 0's threads.
  void done(TaskResult&& result) { done(std::move(result), 0); }

  // A result that `rank` made.
  void done(TaskResult&& result, int rank) {
    std::lock_guard<std::mutex> lock(mu_);
    ++ran_[static_cast<std::size_t>(rank)];
    results_.push_back(std::move(result));
    observer_.finished(results_.back(), results_.size(), tasks_.size());
  }

  // What another rank's tasks wrote, on rank 0's streams.
  void write(const std::string& out, const std::string& err) {
    if (out.empty() && err.empty()) return;
    std::lock_guard<std::mutex> lock(mu_);
    std::cout << out << std::flush;
    std::cerr << err << std::flush;
  }

  std::vector<TaskResult> take_results() { return std::move(results_); }
  const std::vector<std::size_t>& ran() const { return ran_; }

 private:
  std::mutex mu_;
  const std::vector<Task>& tasks_;
  RunObserver& observer_;
  const int all_threads_;
  std::size_t next_ = 0;
  bool stopping_ = false;
  std::vector<TaskResult> results_;
  std::vector<std::size_t> ran_;
};

// Rank 0's messenger: answers the other ranks' reports until each has sent
// its last.
void coordinate(const Cluster& cluster, Hub& hub) {
  int finished = 0;
  Backoff backoff(2000);
  std::string bytes;
  while (finished < cluster.size() - 1) {
    int arrived = 0;
    MPI_Status status;
    MPI_Iprobe(MPI_ANY_SOURCE, kReportTag, cluster.work(), &arrived, &status);
    if (!arrived) {
      backoff.pause();
      continue;
    }
    backoff.reset();
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    bytes.resize(static_cast<std::size_t>(count));
    MPI_Recv(bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, kReportTag,
             cluster.work(), MPI_STATUS_IGNORE);
    Report report;
    WireReader reader(bytes);
    reader(report.want, report.last, report.results, report.out, report.err);
    reader.expect_end();

    hub.write(report.out, report.err);
    for (TaskResult& r : report.results) {
      hub.done(std::move(r), status.MPI_SOURCE);
    }
    if (report.want > 0) {
      const auto range = hub.take(report.want);
      std::uint64_t batch[3] = {range.first, range.second,
                                hub.stopping() ? 1u : 0u};
      MPI_Send(batch, 3, MPI_UINT64_T, status.MPI_SOURCE, kBatchTag,
               cluster.work());
    }
    if (report.last) ++finished;
  }
}

// ---- Every rank ------------------------------------------------------------

// Runs tasks from `source` (next(index) / done(result)) on `threads` threads
// until it has none left. Idle threads wait at the end of the region, where
// they help with the candidate tasks of the inferences still running.
template <class Source>
void compute(const Cluster& cluster, int threads,
             const std::vector<Task>& tasks, const DataSet& data,
             const AnalysisSettings& settings, Source& source) {
#pragma omp parallel num_threads(threads)
  {
    try {
      std::size_t i = 0;
      while (source.next(i)) source.done(run_task(tasks[i], data, settings));
    } catch (const std::exception& e) {
      cluster.abort(e.what());
    }
  }
}

// ---- The serving ranks -----------------------------------------------------

// Collects what is written to a stream, from any thread.
class CaptureBuf : public std::streambuf {
 public:
  std::string take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::exchange(text_, std::string());
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    std::lock_guard<std::mutex> lock(mu_);
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mu_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex mu_;
  std::string text_;
};

// Sends std::cout and std::cerr of a serving rank into buffers for its
// lifetime.
class Capture {
 public:
  Capture() : cout_(std::cout.rdbuf(&out_)), cerr_(std::cerr.rdbuf(&err_)) {}
  ~Capture() {
    std::cout.rdbuf(cout_);
    std::cerr.rdbuf(cerr_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  CaptureBuf& out() { return out_; }
  CaptureBuf& err() { return err_; }

 private:
  CaptureBuf out_;
  CaptureBuf err_;
  std::streambuf* cout_;
  std::streambuf* cerr_;
};

// A serving rank's tasks of one run: indices queued by the messenger, taken
// by the threads; results left by the threads, sent by the messenger.
struct Inbox {
  std::mutex mu;
  std::condition_variable work;      // a task was queued, or none will come
  std::condition_variable messages;  // the messenger has something to do
  std::deque<std::size_t> queued;
  bool exhausted = false;  // no further batch will come
  std::size_t running = 0;
  std::vector<TaskResult> outbox;

  bool next(std::size_t& index) {
    std::unique_lock<std::mutex> lock(mu);
    work.wait(lock, [this] { return !queued.empty() || exhausted; });
    if (queued.empty()) return false;
    index = queued.front();
    queued.pop_front();
    ++running;
    messages.notify_one();
    return true;
  }

  void done(TaskResult&& result) {
    std::lock_guard<std::mutex> lock(mu);
    outbox.push_back(std::move(result));
    --running;
    messages.notify_one();
  }
};

// A serving rank's messenger: keeps `batch` tasks queued ahead of its
// threads, sends results as they finish, and ends after its last report.
void correspond(const Cluster& cluster, Inbox& inbox, Capture& capture,
                std::size_t batch, std::size_t n_tasks) {
  std::uint64_t reply[3] = {};
  MPI_Request receiving = MPI_REQUEST_NULL;
  MPI_Request sending = MPI_REQUEST_NULL;
  bool awaiting = false;
  bool in_flight = false;
  std::string report;
  Backoff polling(1000);

  std::unique_lock<std::mutex> lock(inbox.mu);
  for (;;) {
    int done = 0;
    if (awaiting) {
      MPI_Test(&receiving, &done, MPI_STATUS_IGNORE);
      if (done) {
        awaiting = false;
        if (reply[0] > reply[1] || reply[1] > n_tasks) {
          cluster.abort("a batch names tasks the run does not have");
        }
        if (reply[2] != 0) inbox.queued.clear();  // stop: drop what waits
        if (reply[2] != 0 || reply[0] == reply[1]) inbox.exhausted = true;
        for (std::uint64_t i = reply[0]; i < reply[1]; ++i) {
          inbox.queued.push_back(static_cast<std::size_t>(i));
        }
        inbox.work.notify_all();
      }
    }
    if (in_flight) {
      MPI_Test(&sending, &done, MPI_STATUS_IGNORE);
      if (done) in_flight = false;
    }
    if (!in_flight) {
      const std::uint32_t want =
          !inbox.exhausted && !awaiting && inbox.queued.size() < batch
              ? static_cast<std::uint32_t>(batch)
              : 0;
      const bool last = inbox.exhausted && inbox.queued.empty() &&
                        inbox.running == 0 && !awaiting;
      std::string out = capture.out().take();
      std::string err = capture.err().take();
      if (want > 0 || last || !inbox.outbox.empty() || !out.empty() ||
          !err.empty()) {
        WireWriter writer;
        writer(want, last, inbox.outbox, out, err);
        inbox.outbox.clear();
        report = writer.take();
        if (want > 0) {
          MPI_Irecv(reply, 3, MPI_UINT64_T, 0, kBatchTag, cluster.work(),
                    &receiving);
          awaiting = true;
        }
        MPI_Isend(report.data(), message_size(cluster, report), MPI_BYTE, 0,
                  kReportTag, cluster.work(), &sending);
        in_flight = true;
        if (last) {
          lock.unlock();
          wait_quietly(sending, 1000);
          return;
        }
        continue;
      }
    }
    // Poll MPI while a message is under way; otherwise wake when a thread
    // takes a task or leaves a result (or, for what tasks wrote, now and
    // then).
    if (awaiting || in_flight) {
      inbox.messages.wait_for(lock, polling.next());
    } else {
      polling.reset();
      inbox.messages.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
}

// Runs `f` with this process's standard output and error (the file
// descriptors) going nowhere. For the GSL set-up, which reports GSL_RNG_TYPE
// and GSL_RNG_SEED there: rank 0 has reported them already.
template <class F>
void silently(F f) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY);
  const int out = dup(STDOUT_FILENO);
  const int err = dup(STDERR_FILENO);
  const bool quiet = null >= 0 && out >= 0 && err >= 0;
  if (quiet) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  f();
  if (quiet) {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
  }
  for (int fd : {null, out, err}) {
    if (fd >= 0) close(fd);
  }
}

// Sets the run's environment variables as rank 0 has them.
void adopt_environment(const std::map<std::string, std::string>& values) {
  for (const char* name : kRunEnvironment) {
    const auto it = values.find(name);
    if (it == values.end()) {
      unsetenv(name);
    } else {
      setenv(name, it->second.c_str(), 1);
    }
  }
}

}  // namespace

Cluster::Cluster(int* argc, char*** argv, int abort_status)
    : abort_status_(abort_status) {
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  threads_supported_ = provided >= MPI_THREAD_SERIALIZED;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
  MPI_Comm_dup(MPI_COMM_WORLD, &control_);
  MPI_Comm_dup(MPI_COMM_WORLD, &work_);
  int mine = omp_get_max_threads();
  default_threads_.resize(static_cast<std::size_t>(size_));
  MPI_Allgather(&mine, 1, MPI_INT, default_threads_.data(), 1, MPI_INT,
                MPI_COMM_WORLD);
}

Cluster::~Cluster() {
  MPI_Comm_free(&work_);
  MPI_Comm_free(&control_);
  MPI_Finalize();
}

void Cluster::abort(const std::string& what) const {
  // C's stderr: a serving rank's std::cerr is captured.
  std::fprintf(stderr, "error: rank %d: %s\n", rank_, what.c_str());
  std::fflush(stderr);
  MPI_Abort(MPI_COMM_WORLD, abort_status_);
  std::abort();  // MPI_Abort does not return
}

MpiExecutor::MpiExecutor(const Cluster& cluster, int threads)
    : cluster_(cluster), threads_(threads) {}

std::string MpiExecutor::describe() const {
  const auto& defaults = cluster_.default_threads();
  int least = threads_, most = threads_;
  if (threads_ <= 0) {
    least = *std::min_element(defaults.begin(), defaults.end());
    most = *std::max_element(defaults.begin(), defaults.end());
  }
  const int ranks = cluster_.size();
  std::string text = std::to_string(ranks) + (ranks == 1 ? " rank" : " ranks");
  text += " x " + std::to_string(least);
  if (most != least) text += "-" + std::to_string(most);
  return text + (most == 1 ? " thread" : " threads");
}

std::vector<TaskResult> MpiExecutor::run(const std::vector<Task>& tasks,
                                         const DataSet& data,
                                         const AnalysisSettings& settings,
                                         RunObserver& observer) {
  ran_.assign(static_cast<std::size_t>(cluster_.size()), 0);
  if (tasks.empty()) return {};
  gsl_environment_setup();
  int all_threads = 0;
  for (int rank = 0; rank < cluster_.size(); ++rank) {
    all_threads +=
        threads_ > 0
            ? threads_
            : cluster_.default_threads()[static_cast<std::size_t>(rank)];
  }
  Hub hub(tasks, observer, cluster_.size(), all_threads);

  if (cluster_.size() > 1) {
    std::map<std::string, std::string> environment;
    for (const char* name : kRunEnvironment) {
      if (const char* value = std::getenv(name)) environment[name] = value;
    }
    WireWriter writer;
    writer(threads_, settings, data, tasks, environment);
    std::string spec = writer.take();
    std::uint64_t header[3] = {kControlRun, 0, spec.size()};
    broadcast(cluster_, header, spec);
  }

  // From here on the other ranks are in the run: a failure can no longer
  // reach them through end_job(), so it ends the job.
  try {
    std::thread messenger([&] {
      try {
        coordinate(cluster_, hub);
      } catch (const std::exception& e) {
        cluster_.abort(e.what());
      }
    });
    compute(cluster_, threads_ > 0 ? threads_ : cluster_.default_threads()[0],
            tasks, data, settings, hub);
    messenger.join();
  } catch (const std::exception& e) {
    cluster_.abort(e.what());
  }
  ran_ = hub.ran();
  return hub.take_results();
}

int serve(const Cluster& cluster) {
  Capture capture;
  for (;;) {
    std::uint64_t header[3] = {};
    std::string spec;
    broadcast(cluster, header, spec);
    if (header[0] == kControlEnd) return static_cast<int>(header[1]);
    if (header[0] != kControlRun) cluster.abort("unknown control message");

    int threads = 0;
    AnalysisSettings settings;
    DataSet data;
    std::vector<Task> tasks;
    std::map<std::string, std::string> environment;
    try {
      WireReader reader(spec);
      reader(threads, settings, data, tasks, environment);
      reader.expect_end();
    } catch (const std::exception& e) {
      cluster.abort(e.what());
    }
    std::string().swap(spec);  // the data are decoded: free their bytes
    adopt_environment(environment);
    silently([] { gsl_environment_setup(); });
    if (threads <= 0) threads = omp_get_max_threads();

    Inbox inbox;
    try {
      std::thread messenger([&] {
        try {
          correspond(cluster, inbox, capture, static_cast<std::size_t>(threads),
                     tasks.size());
        } catch (const std::exception& e) {
          cluster.abort(e.what());
        }
      });
      compute(cluster, threads, tasks, data, settings, inbox);
      messenger.join();
    } catch (const std::exception& e) {
      cluster.abort(e.what());
    }
  }
}

void end_job(const Cluster& cluster, int status) {
  if (cluster.size() == 1) return;
  std::uint64_t header[3] = {kControlEnd, static_cast<std::uint64_t>(status),
                             0};
  std::string none;
  broadcast(cluster, header, none);
}
