// The test chain itself: Debian's kernel boots, scsi_debug appears as a CD/DVD device on
// the sg driver, and SG_IO reaches it. If this fails, every other kernel test fails too.
#include <filesystem>

#include "kernel_guest.h"

namespace trevlomax::kernel {
namespace {

class KernelChain : public KernelGuestTest {};

TEST_F(KernelChain, ScsiDebugShowsUpAsCdDeviceOnSg) {
  const fs::path payload = Payload();
  fs::copy_file(TREVLOMAX_SG_LIST, payload / "sg_list");
  // Each identity text padded to its full width, as the device returns it.
  WriteText(payload / "run.sh",
            "load_module scsi_debug ptype=5 delay=0 'inq_vendor=\"TREVLO  \"' "
            "'inq_product=\"MXA-512         \"' 'inq_rev=\"BOOT\"'\n"
            "./sg_list >/out/sg_list.txt\n");
  const GuestRun run = Boot(payload);
  ASSERT_TRUE(run.ok) << run.log;
  EXPECT_EQ(run.File("payload-status"), "0\n") << run.File("payload.log");
  EXPECT_EQ(run.File("sg_list.txt"),
            "sg0 host=0 channel=0 target=0 lun=0 type=5 inquiry=[TREVLO  |MXA-512         |BOOT]\n");
}

}  // namespace
}  // namespace trevlomax::kernel
