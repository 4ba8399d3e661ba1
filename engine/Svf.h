// One section of a topology-preserving (trapezoidal) state-variable filter.
#pragma once

namespace orbek::nesko {

struct Svf {
    enum Type { lowPass = 0, highPass = 1, bandPass = 2, notch = 3 };

    // Coefficients for one cutoff and resonance at one rate; shared by every
    // section that runs at the same setting in a frame.
    struct Tuning {
        double g;   // tan(pi * fc / rate)
        double k;   // damping, 2 at resonance 0 down to 0.05 at resonance 1
        double h;   // 1 / (1 + g (g + k)), so the per-sample path has no division
    };

    double ic1eq = 0.0;
    double ic2eq = 0.0;

    // The cutoff is kept between 8 Hz and 0.4 x rate so the section stays stable.
    static Tuning tune(double cutoff, double resonance, double rate);

    double process(double x, const Tuning& t, int type)
    {
        const double band = (ic1eq + t.g * (x - ic2eq)) * t.h;
        const double low = ic2eq + t.g * band;
        ic1eq = 2.0 * band - ic1eq;
        ic2eq = 2.0 * low - ic2eq;
        switch (type) {
        case highPass: return x - t.k * band - low;
        case bandPass: return band;
        case notch: return x - t.k * band;
        default: return low;
        }
    }

    float tick(float x, float cutoff, float resonance, double rate, int type)
    {
        return static_cast<float>(process(x, tune(cutoff, resonance, rate), type));
    }

    void reset() { ic1eq = ic2eq = 0.0; }
};

} // namespace orbek::nesko
