#pragma once
// A simulated serial port for driver tests: the real transport and drivers run against a family
// simulator on virtual time, with the log written to a temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/test_helpers.h"

namespace hc::test {

inline const std::string kDriverPort = "/dev/ttyACM7";

class DriverFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ports = FakeSerialPorts::install();
        port = &ports->addPort(kDriverPort);
        createLogFile(logDir.path());
    }
    void TearDown() override {
        resetLogForTests();
        PluginRegistry::instance().clear();
    }

    // Puts a simulator on the port and returns it.
    template <class Sim>
    std::shared_ptr<Sim> attach(std::shared_ptr<Sim> simulator, Delivery delivery = Delivery::whole) {
        port->simulator = simulator;
        port->delivery = delivery;
        return simulator;
    }
    std::string log() const { return readFile(logDir.path() / kLogFileName); }
    // Runs a task while virtual time moves on whenever the event loop is idle.
    template <class T> T runTask(QCoro::Task<T> task) { return test::runTask(std::move(task), time); }

    VirtualTime time;
    std::shared_ptr<FakeSerialPorts> ports;
    FakeSerialPorts::Port* port = nullptr;
    TempDir logDir;
};

// The text form of what a call throws, or "no failure".
template <class F> std::string failureOf(F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return describe(e);
    }
    return "no failure";
}

inline const std::vector<Delivery>& allDeliveries() {
    static const std::vector<Delivery> deliveries = {Delivery::whole, Delivery::bytes1, Delivery::bytes64,
                                                     Delivery::splitAfterAck};
    return deliveries;
}

inline std::string deliveryName(Delivery delivery) {
    switch (delivery) {
    case Delivery::whole:
        return "whole";
    case Delivery::bytes1:
        return "1-byte chunks";
    case Delivery::bytes64:
        return "64-byte chunks";
    case Delivery::splitAfterAck:
        return "split after the acknowledgement";
    }
    return "?";
}

} // namespace hc::test
