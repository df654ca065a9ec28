// Which reasons for which Slurm holds a job pending never clear, so that submit --wait stops on
// them: limits of the partition, account or QOS, and nodes that do not exist (asked of scontrol,
// here the fake one, which knows node1 alone); waiting for resources, priority, a dependency or a
// node that exists but is busy clears in time.
#include <gtest/gtest.h>

#include "cli/cluster/slurm.h"
#include "tests/cli/fake_slurm.h"

namespace cli {
namespace {

struct Reason {
    const char* text;
    bool lasting;
};

TEST(PendingReasons, ThoseThatNeverClearAreKnown) {
    const cli_test::FakeSlurm slurm;
    const Reason reasons[] = {
        {"Resources", false},
        {"Priority", false},
        {"Dependency", false},
        {"ReqNodeNotAvail, UnavailableNodes:node1", false},
        {"PartitionTimeLimit", true},
        {"PartitionNodeLimit", true},
        {"InvalidAccount", true},
        {"InvalidQOS", true},
        {"ReqNodeNotAvail, UnavailableNodes:nosuchnode", true},
        {"ReqNodeNotAvail, UnavailableNodes:node1,nosuchnode", true},
    };
    for (const Reason& reason : reasons)
        EXPECT_EQ(reasonNeverClears(reason.text), reason.lasting) << reason.text;
}

}  // namespace
}  // namespace cli
