// render --poll: renders in real time while the calling thread plays the host's UI thread and polls
// the plug-in's telemetry as its editor does. The controller is the bundle's own; its telemetry
// poll is a private interface that this host asks it for through queryInterface.
#include "host/render_extension.h"
#include "host/telemetry_poller.h"
#include "host/text.h"
#include "host/tool_error.h"

#include "hosting/data_exchange_host.h"

#include "controller/telemetry_poll.h"
#include "params/class_ids.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

namespace olventra::host {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds uiTick{33}; // the editor's timer
constexpr std::chrono::seconds reportInterval{1};
constexpr double longRenderSeconds = 30.0;

class PollExtension final : public RenderExtension
{
public:
    void describeOptions(std::ostream& out) const override
    {
        out << "  --poll             render in real time (about as long as the file plays) while the main\n"
               "                     thread polls the plug-in's telemetry every 33 ms as its editor does;\n"
               "                     prints the newest packet once a second (sequence, keyed/engaged/idle\n"
               "                     flags, loudest input and output in dBFS and largest gain reduction of\n"
               "                     its 192 bins) and a summary. Needs an OLVENTRA bundle; the audio\n"
               "                     equals that of a render without --poll\n";
    }

    bool parseOption(const std::vector<std::string>& args, std::size_t& index) override
    {
        if (args[index] != "--poll")
            return false;
        enabled_ = true;
        return true;
    }

    bool enabled() const override { return enabled_; }
    bool printsWhileRendering() const override { return true; }

    void setUpPlugin(PluginSetup& setup) override
    {
        const auto effect = setup.module.findClass(kVstAudioEffectClass);
        if (!effect || *effect != vst3::effectId)
            throw UsageError("--poll needs an OLVENTRA bundle: " + setup.module.libraryPath().string() +
                             " offers another plug-in");
        host_ = owned(new hosting::DataExchangeHost);
        setup.hostContext = static_cast<IHostApplication*>(host_.get());
    }

    void run(hosting::PluginInstance& plugin, const std::function<void()>& render) override
    {
        FUnknownPtr<vst3::ITelemetryPoll> poll(plugin.controller());
        if (!poll || !host_)
            throw ToolError("--poll: the plug-in's controller offers no telemetry poll");
        TelemetryPoller poller(*plugin.controller(), *poll, *host_);

        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        std::exception_ptr failure;
        stopRequested_ = false;
        const Clock::time_point start = Clock::now();
        std::thread audio([&] {
            try {
                render();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
            finished.notify_one();
        });

        try {
            Clock::time_point nextTick = start + uiTick;
            Clock::time_point nextReport = start + reportInterval;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (finished.wait_until(lock, nextTick, [&] { return done; }))
                        break;
                }
                poller.tick();
                const Clock::time_point now = Clock::now();
                if (now >= nextReport) {
                    print(describeNewest(std::chrono::duration<double>(now - start).count(), poller));
                    nextReport += reportInterval;
                }
                nextTick += uiTick;
                if (nextTick < now)
                    nextTick = now + uiTick; // a late tick is not made up for
            }
        } catch (...) {
            stopRequested_ = true;
            audio.join();
            poller.stop();
            throw;
        }
        audio.join();
        poller.stop();
        if (failure)
            std::rethrow_exception(failure);
        print(describeSummary(poller));
    }

    void prepare(RenderContext& context) override
    {
        context.processMode = kRealtime;
        sampleRate_ = context.sampleRate;
        const double seconds = static_cast<double>(context.totalFrames) / context.sampleRate;
        if (seconds > longRenderSeconds)
            print("note: --poll renders in real time; this takes about " + formatNumber(seconds, 0) + " s");
        origin_ = Clock::now();
    }

    // The audio thread keeps pace with the file: each block waits until it is due.
    void afterBlock(RenderContext& context, const ProcessData& data, std::int64_t firstFrame) override
    {
        (void)context;
        if (stopRequested_)
            throw ToolError("the render was stopped");
        const double due = static_cast<double>(firstFrame + data.numSamples) / sampleRate_;
        std::this_thread::sleep_until(origin_ +
                                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due)));
    }

private:
    void print(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(printLock_);
        std::cout << line << std::endl;
    }

    bool enabled_ = false;
    IPtr<hosting::DataExchangeHost> host_;
    std::atomic<bool> stopRequested_{false};
    double sampleRate_ = 48000.0;
    Clock::time_point origin_{};
    std::mutex printLock_;
};

PollExtension extension;
const RenderExtensionRegistration registration{extension};

} // namespace

} // namespace olventra::host
