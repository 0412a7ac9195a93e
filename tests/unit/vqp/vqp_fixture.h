/*
 * Resets the fake engine and the test controls around each test and binds the connection in
 * between. Derived fixtures call this SetUp before their own steps and this TearDown after them,
 * because they build on server_ and the bound connection.
 */
#ifndef KVR_TESTS_VQP_FIXTURE_H
#define KVR_TESTS_VQP_FIXTURE_H

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "kvr/kvr_test_controls.h"
#include "vqp/vqp_impl.h"

// One server (entry id 100) with connection 7 bound to it.
class VqpTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kConnection = 7;
  static constexpr uint32_t kServerId = 100;

  void SetUp() override {
    fake_engine::reset();
    kvr::impl::KVRTestResetControls();
    server_.entryId = kServerId;
    server_.dn = u"CN=SRV1.O=ACME.T=TREE";
    fake_engine::bindConnection(kConnection, server_);
  }
  void TearDown() override {
    fake_engine::closeConnection(kConnection);
    kvr::impl::KVRTestResetControls();
  }

  kvr::ServerRecord server_;
};

#endif
