// The render job's meter: charges up to what is available, a refused charge
// that counts nothing, the meter in force per thread, and the messages.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>

#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/RenderBudget.h"

namespace {

TEST(RenderMeter, ChargesUpToWhatIsAvailableAndARefusalCountsNothing) {
  model::RenderMeter meter(1000);
  meter.Charge(600);
  meter.Charge(400);
  EXPECT_EQ(meter.Held(), 1000u);
  EXPECT_THROW(meter.Charge(1), model::RenderTooLarge);
  EXPECT_EQ(meter.Held(), 1000u);
  meter.Release(500);
  EXPECT_THROW(meter.Charge(~uint64_t(0)), model::RenderTooLarge);
  meter.Charge(500);
  EXPECT_EQ(meter.Held(), 1000u);
  {
    model::MeteredBytes held(&meter);
    meter.Release(100);
    held.Add(100);
    EXPECT_THROW(held.Add(1), std::bad_alloc);
    EXPECT_EQ(held.Bytes(), 100u);
  }
  EXPECT_EQ(meter.Held(), 900u);
  model::MeteredBytes unmetered(nullptr);
  unmetered.Add(~uint64_t(0));  // no meter: nothing is weighed
}

TEST(RenderMeter, InForceOnItsOwnThreadUntilItGoes) {
  EXPECT_EQ(model::RenderMeter::InForce(), nullptr);
  {
    model::RenderMeter outer(10);
    EXPECT_EQ(model::RenderMeter::InForce(), &outer);
    {
      model::RenderMeter inner(20);
      EXPECT_EQ(model::RenderMeter::InForce(), &inner);
      model::RenderMeter* other = &inner;
      std::thread([&other] { other = model::RenderMeter::InForce(); }).join();
      EXPECT_EQ(other, nullptr);
    }
    EXPECT_EQ(model::RenderMeter::InForce(), &outer);
  }
  EXPECT_EQ(model::RenderMeter::InForce(), nullptr);
}

TEST(RenderMeter, AJobOfADocumentHasTheBudgetLessWhatTheDocumentHolds) {
  CVelmoraDoc doc;
  doc.m_scenes.push_back(std::make_unique<VMRScene>());
  for (int i = 0; i < 10; ++i) doc.m_scenes[0]->m_objects.push_back(std::make_unique<VMRObject>());
  model::SetMemoryBudget(1000000);
  const uint64_t held = model::DocumentBytes(doc);
  ASSERT_GT(held, 0u);
  EXPECT_EQ(model::RenderMeter(doc).Available(), 1000000 - held);
  model::SetMemoryBudget(held / 2);
  EXPECT_EQ(model::RenderMeter(doc).Available(), 0u);
  model::SetMemoryBudget(0);
}

// Finished frames kept beside the running job and the job share what the
// budget leaves beside the document: each is refused what the other holds,
// and a kept frame gives its bytes back when its holder goes.
TEST(RenderMeter, KeptFramesAndTheJobShareWhatIsLeftBesideTheDocument) {
  CVelmoraDoc doc;
  model::SetMemoryBudget(model::DocumentBytes(doc) + 1000);
  {
    model::RenderMeter job(doc);
    job.Charge(300);
    model::KeptFrameBytes first(doc, 400);
    EXPECT_EQ(model::KeptFrameBytes::Total(), 400u);
    // 300 + 400 + 301 would pass the 1000 left.
    EXPECT_THROW(model::KeptFrameBytes(doc, 301), model::RenderTooLarge);
    EXPECT_EQ(model::KeptFrameBytes::Total(), 400u);
    EXPECT_THROW(job.Charge(301), model::RenderTooLarge);
    EXPECT_EQ(job.Held(), 300u);
    model::KeptFrameBytes second(doc, 300);
    // Moved, the charge goes with its new holder and is given back once.
    model::KeptFrameBytes moved = std::move(second);
    EXPECT_EQ(second.Bytes(), 0u);
    EXPECT_EQ(model::KeptFrameBytes::Total(), 700u);
    moved = model::KeptFrameBytes();
    EXPECT_EQ(model::KeptFrameBytes::Total(), 400u);
    job.Charge(300);
  }
  // The job's meter has gone: a frame has the whole room again.
  EXPECT_EQ(model::KeptFrameBytes::Total(), 0u);
  model::KeptFrameBytes whole(doc, 1000);
  EXPECT_THROW(model::RenderMeter(doc).Charge(1), model::RenderTooLarge);
  model::SetMemoryBudget(0);
}

// What is kept between jobs takes from the same room: a job and the kept
// frames are refused what it holds, it is refused what they hold, and it
// gives its bytes back once when its holder goes.
TEST(RenderMeter, WhatIsKeptBetweenJobsSharesWhatIsLeftBesideTheDocument) {
  CVelmoraDoc doc;
  model::SetMemoryBudget(model::DocumentBytes(doc) + 1000);
  {
    model::LastingBytes target(doc, 500);
    EXPECT_EQ(model::LastingBytes::Total(), 500u);
    EXPECT_EQ(model::KeptFrameBytes::Total(), 0u);
    model::RenderMeter job(doc);
    EXPECT_THROW(job.Charge(501), model::RenderTooLarge);
    job.Charge(200);
    EXPECT_THROW(model::KeptFrameBytes(doc, 301), model::RenderTooLarge);
    model::KeptFrameBytes frame(doc, 300);
    // 500 + 200 + 300: nothing more fits, neither kept nor charged.
    EXPECT_THROW(model::LastingBytes(doc, 1), model::RenderTooLarge);
    EXPECT_EQ(model::LastingBytes::Total(), 500u);
    model::LastingBytes moved = std::move(target);
    EXPECT_EQ(target.Bytes(), 0u);
    EXPECT_EQ(model::LastingBytes::Total(), 500u);
    moved = model::LastingBytes();
    EXPECT_EQ(model::LastingBytes::Total(), 0u);
    job.Charge(500);
  }
  EXPECT_EQ(model::LastingBytes::Total(), 0u);
  model::LastingBytes whole(doc, 1000);
  EXPECT_THROW(model::LastingBytes(doc, 1), model::RenderTooLarge);
  EXPECT_THROW(model::KeptFrameBytes(doc, 1), model::RenderTooLarge);
  model::SetMemoryBudget(0);
}

TEST(RenderMeter, Messages) {
  const model::RenderTooLarge refusal(uint64_t(6200) << 20);
  EXPECT_EQ(
      std::string(refusal.what()),
      "The render needs more memory than this computer can give it: its intersection lines, "
      "meshes and images would take more than the 6.1 GB left beside the document. The render "
      "was stopped; the document is unchanged.");
  EXPECT_EQ(model::RenderFailureText(refusal), refusal.what());
  EXPECT_EQ(
      model::RenderFailureText(std::bad_alloc()),
      "The render needs more memory than this computer can give it. The render was stopped; the "
      "document is unchanged.");
}

}  // namespace
