// An analysis spread over the processes (ranks) of an MPI job. Rank 0 runs
// the command: it alone reads files, prints and writes outputs, and runs
// tasks on its threads while it hands the others out. Every other rank
// serves: it receives what a run needs (settings, data set, tasks), runs the
// tasks it is handed on its threads and sends the results back. Tasks go out
// in small batches as ranks ask for them, so ranks of different speed, and
// tasks of different cost, keep every rank busy to the end.
//
// A rank that waits (for rank 0's start-up, for a batch, for the end of the
// job) sleeps between short polls instead of spinning, so waiting ranks
// leave their cores to the working ones.

#ifndef TOLMEK_CLUSTER_CLUSTER_H_
#define TOLMEK_CLUSTER_CLUSTER_H_

#include <mpi.h>

#include <string>
#include <vector>

#include "tolmek/analysis/data_set.h"
#include "tolmek/analysis/executor.h"
#include "tolmek/analysis/plan.h"
#include "tolmek/analysis/run_task.h"

// The job this process belongs to, for the lifetime of the object: sets MPI
// up and tears it down. One per process. MPI is called by one thread at a
// time (MPI_THREAD_SERIALIZED): during a run by the rank's messenger thread
// alone, otherwise by the thread that made the Cluster.
class Cluster {
 public:
  // `abort_status`: the status the whole job ends with when a rank cannot go
  // on (a broken message, an error inside a rank's threads).
  Cluster(int* argc, char*** argv, int abort_status);
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }
  // Per rank: the threads OpenMP would use there.
  const std::vector<int>& default_threads() const { return default_threads_; }
  // False when the MPI library cannot be called from more than one thread;
  // then nothing but rank() and size() may be used.
  bool threads_supported() const { return threads_supported_; }

  // Writes "error: " + `what` on this process's standard error and ends
  // every rank of the job with abort_status.
  [[noreturn]] void abort(const std::string& what) const;

  // Rank 0's broadcasts: the start of a run, the end of the job.
  MPI_Comm control() const { return control_; }
  // Batches out, results back.
  MPI_Comm work() const { return work_; }

 private:
  MPI_Comm control_ = MPI_COMM_NULL;
  MPI_Comm work_ = MPI_COMM_NULL;
  int rank_ = 0;
  int size_ = 1;
  int abort_status_;
  bool threads_supported_ = false;
  std::vector<int> default_threads_;
};

// Rank 0's executor: runs the tasks on every rank of the cluster, each on
// `threads` threads (0: each rank's default). Results come back bit for bit
// as the rank that ran them made them, in the order they reached rank 0.
// The observer is called on rank 0 for every result, never two calls at
// once; once it asks to stop no batch goes out and each rank drops the tasks
// it has not started. What tasks write to std::cout or std::cerr on another
// rank is written on rank 0's.
class MpiExecutor : public Executor {
 public:
  MpiExecutor(const Cluster& cluster, int threads);
  std::vector<TaskResult> run(const std::vector<Task>& tasks,
                              const DataSet& data,
                              const AnalysisSettings& settings,
                              RunObserver& observer) override;
  // "3 ranks x 2 threads" ("2 ranks x 1-4 threads" when ranks differ).
  std::string describe() const override;
  // Per rank: how many results of the last run it made.
  const std::vector<std::size_t>& tasks_per_rank() const { return ran_; }

 private:
  const Cluster& cluster_;
  int threads_;
  std::vector<std::size_t> ran_;
};

// Every rank but 0: serves the runs rank 0 starts until rank 0 ends the job,
// and returns the status rank 0 ended it with. Prints nothing: what tasks
// write to std::cout and std::cerr goes to rank 0.
int serve(const Cluster& cluster);

// Rank 0, once, last: ends serve() on every other rank with `status`.
void end_job(const Cluster& cluster, int status);

#endif  // TOLMEK_CLUSTER_CLUSTER_H_
