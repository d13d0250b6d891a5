// The cluster tests' main: every rank joins the job, rank 0 runs the tests
// and the others serve until rank 0 ends the job with the tests' status.

#include <gtest/gtest.h>

#include "tolmek/cluster/cluster.h"

const Cluster* g_cluster = nullptr;

int main(int argc, char** argv) {
  Cluster cluster(&argc, &argv, 1);
  if (cluster.rank() != 0) return serve(cluster);
  g_cluster = &cluster;
  testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  end_job(cluster, status);
  return status;
}
