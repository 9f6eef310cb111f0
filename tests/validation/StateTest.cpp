// The state a host saves with a session: saved, every parameter moved at random, restored and saved
// again, it gives the same bytes.
#include "host/StateFile.h"
#include "tests/validation/Validation.h"

namespace tarnivo::validation {
namespace {

TEST(SessionState, RestoredAfterEveryParameterMovedItSavesTheSameBytes) {
  for (int32_t channels : {1, 2}) {
    std::unique_ptr<Instance> instance = OpenInstance(SharedModule(), 48000, channels);
    ASSERT_NE(instance, nullptr);
    std::vector<HostParameter> parameters;
    ASSERT_EQ(instance->ListParameters(&parameters), AAX_SUCCESS);
    Random random(channels);
    for (int round = 0; round < 20; ++round) {
      // A state of its own each round, then every parameter somewhere else.
      for (const HostParameter& p : parameters) ASSERT_EQ(instance->SetNormalized(p.id, random.Unit()), AAX_SUCCESS);
      host::StateRecord saved;
      ASSERT_EQ(instance->SaveChunk(&saved), AAX_SUCCESS);
      for (const HostParameter& p : parameters) ASSERT_EQ(instance->SetNormalized(p.id, random.Unit()), AAX_SUCCESS);
      host::StateRecord moved;
      ASSERT_EQ(instance->SaveChunk(&moved), AAX_SUCCESS);
      EXPECT_NE(moved.Bytes(), saved.Bytes()) << "round " << round;

      ASSERT_EQ(instance->RestoreChunk(saved), AAX_SUCCESS) << "round " << round;
      host::StateRecord again;
      ASSERT_EQ(instance->SaveChunk(&again), AAX_SUCCESS);
      EXPECT_EQ(again.Bytes(), saved.Bytes()) << "round " << round;
      bool equal = false;
      ASSERT_EQ(instance->CompareChunk(saved, &equal), AAX_SUCCESS);
      EXPECT_TRUE(equal) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace tarnivo::validation
