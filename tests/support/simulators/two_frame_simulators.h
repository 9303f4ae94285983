#pragma once
// Simulators of the families that answer in two frames (acknowledgement, then data): identification,
// connect, eject and bootloader jump, and each family's live read with values the test chooses.
#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

// Identification and connection; each family adds its live reads.
class TwoFrameFamilySimulator : public FamilySimulator {
public:
    explicit TwoFrameFamilySimulator(SimulatedIdentity identity, Bytes identificationCode = {0x01, 0x03});

    void setIdentity(SimulatedIdentity identity);
    // Replaces the data a command answers with (for example a payload too short for its values).
    void setData(const Bytes& code, Bytes data);
    Bytes dataOf(const Bytes& code) const;

    // Firmware (3 bytes), serial number (10 bytes), then the name as UTF-8.
    static Bytes identificationPayload(const SimulatedIdentity& identity);

protected:
    // Answers a code with the data last set for it.
    void answerStoredData(Bytes code);

private:
    Bytes m_identificationCode;
    mutable std::mutex m_dataMutex;
    std::map<Bytes, Bytes> m_data;
};

// The families of the common live read (04 01): n values, n further floats, then one status byte each.
class CommonReadSimulator : public TwoFrameFamilySimulator {
public:
    CommonReadSimulator(SimulatedIdentity identity, int channels, Bytes identificationCode = {0x01, 0x03});
    int channels() const { return m_channels; }
    // Status bytes are the codes the instrument sends; any byte may be given (also invalid ones).
    void setSample(const std::vector<double>& values, const Bytes& statusBytes);

private:
    int m_channels;
};

// "Norvell-Kado 2" (4 channels) and "Norvell-Kado 9" (12 channels).
class ThermometerSimulator : public CommonReadSimulator {
public:
    ThermometerSimulator(SimulatedIdentity identity, int channels)
        : CommonReadSimulator(std::move(identity), channels) {}
};

// "Norvell-Quil 4": pH, redox, temperature.
class PhMeterSimulator : public CommonReadSimulator {
public:
    explicit PhMeterSimulator(SimulatedIdentity identity) : CommonReadSimulator(std::move(identity), 3) {}
};

// "Norvell-Elva 2": four values.
class MoistureMeterSimulator : public CommonReadSimulator {
public:
    explicit MoistureMeterSimulator(SimulatedIdentity identity)
        : CommonReadSimulator(std::move(identity), 4) {}
};

// "Norvell-Yuna 1": identification under its own code 05 01, one value.
class CableTesterSimulator : public CommonReadSimulator {
public:
    explicit CableTesterSimulator(SimulatedIdentity identity)
        : CommonReadSimulator(std::move(identity), 1, {0x05, 0x01}) {}
};

// "Norvell-Nubo": identification and connection only.
class NuboSimulator : public TwoFrameFamilySimulator {
public:
    explicit NuboSimulator(SimulatedIdentity identity) : TwoFrameFamilySimulator(std::move(identity)) {}
};

// "Norvell-Riva" family: current results (05 40) as eight floats.
class FlowMeterSimulator : public TwoFrameFamilySimulator {
public:
    explicit FlowMeterSimulator(SimulatedIdentity identity);
    void setSample(const std::vector<double>& values);
};

// "Norvell-Brio Q" and "Halden Calder": one force float, under 10 1D (first generation) and 80 1D.
class ForceGaugeSimulator : public TwoFrameFamilySimulator {
public:
    explicit ForceGaugeSimulator(SimulatedIdentity identity);
    void setForce(double value);
};

// "Norvell-Zeta 3": dose rate (10 0F), pulse count (10 15) and accumulated dose (10 10), a float each.
class RadiationMeterSimulator : public TwoFrameFamilySimulator {
public:
    explicit RadiationMeterSimulator(SimulatedIdentity identity);
    void setSample(double doseRate, double pulses, double accumulatedDose);
};

} // namespace hc::test
