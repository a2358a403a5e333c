#include "opt/wave_soft_event.h"

#include "init/startup_trace.h"

WaveSoftEvent e_wav_soft;

namespace {

WaveSoftEvent* pt_wave_soft_event = nullptr;
std::uint16_t n_noise = 5;

}  // namespace

int link_wave_soft_event(WaveSoftEvent* table)
{
    Startup_RecordLeast("link_wave_soft_event");
    pt_wave_soft_event = table;
    *table = WaveSoftEvent{};
    link_horiz_position_event(&table->horiz);
    return 0;
}

WaveSoftEvent* get_wave_soft_event_address()
{
    DSO_CHECK(((void*)0) != pt_wave_soft_event);
    return pt_wave_soft_event;
}

void InitWaveSoftEvent()
{
    Startup_RecordLeast("InitWaveSoftEvent");
}

int noi_gen()
{
    const unsigned s = n_noise;
    const unsigned b = ((s >> 10) ^ (s >> 12) ^ (s >> 13) ^ (s >> 15)) & 1u;
    n_noise = static_cast<std::uint16_t>(((s << 1) & 0xFFFEu) | b);
    return n_noise;
}

void WaveSoft_SetNoiseState(int state) { n_noise = static_cast<std::uint16_t>(state); }
