// quorvane-mpi: the quorvane command with its sweep spread over the ranks of
// an MPI job (mpirun -n K quorvane-mpi ARGS). Rank 0 runs the command as
// quorvane does: it reads the inputs, prints, and writes every output. The
// other ranks only run the tasks rank 0 hands them, and end with rank 0's
// status.

#include <exception>
#include <iostream>

#include "driver/command.h"
#include "driver/exit_status.h"
#include "driver/signals.h"
#include "tolmek/cluster/cluster.h"

int main(int argc, char** argv) {
  Cluster cluster(&argc, &argv, kExitInternalError);
  if (!cluster.threads_supported()) {
    if (cluster.rank() == 0) {
      std::cerr << "error: this MPI library cannot be called from more than "
                   "one thread, which quorvane-mpi needs"
                << std::endl;
    }
    return kExitInternalError;
  }
  if (cluster.rank() != 0) return serve(cluster);

  // SIGINT and SIGTERM stop rank 0's sweep as they stop quorvane's: no batch
  // goes out any more, the other ranks finish what they hold, and every rank
  // ends with 130 or 143.
  install_stop_handlers();
  int status = kExitInternalError;
  try {
    status = run_command_line(argc, argv, std::cout, std::cerr,
                              [&cluster](const RunSettings& s) {
                                return std::make_unique<MpiExecutor>(
                                    cluster, static_cast<int>(s.threads));
                              });
  } catch (const std::exception& e) {
    std::cout << std::flush;
    std::cerr << "error: " << e.what() << std::endl;
  }
  std::cout << std::flush;
  end_job(cluster, status);
  return status;
}
