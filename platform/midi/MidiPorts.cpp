// RtMidi under the organ's ports. RtMidi reports trouble through an error callback (and
// would print it itself without one): warnings such as a JACK server that is not running
// are caught here, so that a missing MIDI system is found before a port is made on a
// client that does not exist. RtMidi says what goes wrong in its constructors on standard
// error before a callback can be set, and the JACK library prints its own lines: so the
// JACK library is kept quiet and a JACK server is looked for before RtMidi is asked, and
// the organ says once, in its own words, that there is no MIDI system. On JACK the ports
// themselves are the organ's own clients (JackMidi.h): RtMidi's JACK input holds back every
// event after a system exclusive message that lost its end byte.
#include "platform/midi/MidiPorts.h"

#include <unistd.h>

#include <RtMidi.h>
#include <jack/jack.h>

#include "platform/kernel/MidiInbox.h"
#include "platform/kernel/UiWake.h"
#include "platform/midi/JackMidi.h"

namespace plat {
namespace {

// Where the ALSA sequencer lives; without it (containers, most CI machines) JACK is used.
constexpr const char* SequencerDevice = "/dev/snd/seq";

RtMidi::Api ChooseApi() {
    return access(SequencerDevice, R_OK | W_OK) == 0 ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

void Quiet(const char*) {}

// True when a JACK server runs that a client may join (none is started for it).
bool JackServerRuns() {
    static const bool quiet = (jack_set_error_function(Quiet), jack_set_info_function(Quiet), true);
    (void)quiet;
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("Tonlark-EO probe", JackNoStartServer, &status);
    if (!probe) return false;
    jack_client_close(probe);
    return true;
}

// The MIDI system of this machine, or UNSPECIFIED when there is none.
RtMidi::Api FindApi() {
    const RtMidi::Api api = ChooseApi();
    if (api == RtMidi::UNIX_JACK && !JackServerRuns()) return RtMidi::UNSPECIFIED;
    return api;
}

struct ErrorNote {
    bool failed = false;
    std::string text;
};

void OnRtMidiError(RtMidiError::Type, const std::string& text, void* context) {
    auto* note = static_cast<ErrorNote*>(context);
    note->failed = true;
    if (note->text.empty()) note->text = text;
}

// Runs on RtMidi's input thread: the message goes to the inbox whole, or is dropped there.
void OnMidiIn(double, std::vector<unsigned char>* message, void*) {
    if (message && !message->empty()) {
        MidiInboxPush(message->data(), message->size());
        SignalUiWake();  // the port's own thread, not a sound device's
    }
}

std::string NoSystem(RtMidi::Api api, const std::string& detail) {
    std::string what = api == RtMidi::LINUX_ALSA
                           ? "the ALSA sequencer cannot be opened"
                           : "no ALSA sequencer (" + std::string(SequencerDevice) + ") and no JACK server";
    return what + (detail.empty() ? "" : " (" + detail + ")");
}

// True for a port of the organ's own (its clients carry the ports' names): connecting the
// output to the organ's own input would play every note back into itself without end.
bool OwnPort(const std::string& name) {
    for (const char* client : {MidiInPortName, MidiOutPortName}) {
        const std::string prefix = std::string(client) + ":";
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// The first port of a side, not the organ's own, whose name holds match; or -1.
template <typename Side>
int FindPort(Side& side, const std::string& match) {
    const unsigned count = side.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = side.getPortName(i);
        if (name.find(match) != std::string::npos && !OwnPort(name)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

struct MidiPorts::Impl {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    ErrorNote inErrors;
    ErrorNote outErrors;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
    JackMidi jack;
    bool jackOpen = false;
};

MidiPorts::MidiPorts() : impl(std::make_unique<Impl>()) {}
MidiPorts::~MidiPorts() { Close(); }

bool MidiPorts::IsOpen() const { return impl->in || impl->out || impl->jackOpen; }

std::string MidiPorts::SystemName() const {
    return impl->api == RtMidi::LINUX_ALSA ? "ALSA sequencer" : "JACK";
}

bool MidiPorts::Open(const MidiPortOptions& options, std::string& problem, std::vector<std::string>& notes) {
    Close();
    Impl& m = *impl;
    m.api = FindApi();
    if (m.api == RtMidi::UNSPECIFIED) {
        problem = NoSystem(RtMidi::UNIX_JACK, "");
        return false;
    }
    if (m.api == RtMidi::UNIX_JACK) {
        m.jackOpen = m.jack.Open(options.inMatch, options.outMatch, problem, notes);
        return m.jackOpen;
    }
    try {
        m.in = std::make_unique<RtMidiIn>(m.api, MidiInPortName);
        m.in->setErrorCallback(OnRtMidiError, &m.inErrors);
        const int inPort = options.inMatch.empty() ? -1 : FindPort(*m.in, options.inMatch);
        if (m.inErrors.failed) {
            problem = NoSystem(m.api, m.inErrors.text);
            Close();
            return false;
        }
        m.in->setCallback(OnMidiIn, nullptr);
        if (inPort >= 0) {
            m.in->openPort(static_cast<unsigned>(inPort), MidiInPortName);
        } else {
            if (!options.inMatch.empty())
                notes.push_back("no MIDI input port holds '" + options.inMatch + "'");
            m.in->openVirtualPort(MidiInPortName);
        }

        m.out = std::make_unique<RtMidiOut>(m.api, MidiOutPortName);
        m.out->setErrorCallback(OnRtMidiError, &m.outErrors);
        const int outPort = options.outMatch.empty() ? -1 : FindPort(*m.out, options.outMatch);
        if (m.outErrors.failed) {
            problem = NoSystem(m.api, m.outErrors.text);
            Close();
            return false;
        }
        if (outPort >= 0) {
            m.out->openPort(static_cast<unsigned>(outPort), MidiOutPortName);
        } else {
            if (!options.outMatch.empty())
                notes.push_back("no MIDI output port holds '" + options.outMatch + "'");
            m.out->openVirtualPort(MidiOutPortName);
        }
        if (m.inErrors.failed || m.outErrors.failed) {
            problem = "the MIDI ports cannot be made (" +
                      (m.inErrors.failed ? m.inErrors.text : m.outErrors.text) + ")";
            Close();
            return false;
        }
    } catch (const RtMidiError& e) {
        problem = NoSystem(m.api, e.getMessage());
        Close();
        return false;
    }
    return true;
}

void MidiPorts::Close() {
    impl->jack.Close();
    impl->jackOpen = false;
    if (impl->in) {
        impl->in->cancelCallback();
        impl->in->closePort();
    }
    impl->in.reset();
    impl->out.reset();
    impl->inErrors = {};
    impl->outErrors = {};
}

void MidiPorts::Send(const uint8_t* bytes, size_t length) {
    if (impl->jackOpen) {
        impl->jack.Send(bytes, length);
        return;
    }
    if (!impl->out || length == 0) return;
    try {
        impl->out->sendMessage(bytes, length);
    } catch (const RtMidiError&) {
        // A port that went away takes nothing; the organ plays on.
    }
}

bool ListMidiPorts(std::vector<std::string>& inputs, std::vector<std::string>& outputs,
                   std::string& problem) {
    const RtMidi::Api api = FindApi();
    if (api == RtMidi::UNSPECIFIED) {
        problem = NoSystem(RtMidi::UNIX_JACK, "");
        return false;
    }
    ErrorNote errors;
    try {
        RtMidiIn in(api, "Tonlark-EO list");
        in.setErrorCallback(OnRtMidiError, &errors);
        for (unsigned i = 0, n = in.getPortCount(); i < n; ++i) inputs.push_back(in.getPortName(i));
        RtMidiOut out(api, "Tonlark-EO list");
        out.setErrorCallback(OnRtMidiError, &errors);
        for (unsigned i = 0, n = out.getPortCount(); i < n; ++i) outputs.push_back(out.getPortName(i));
    } catch (const RtMidiError& e) {
        problem = NoSystem(api, e.getMessage());
        return false;
    }
    if (errors.failed) {
        problem = NoSystem(api, errors.text);
        return false;
    }
    return true;
}

}  // namespace plat
