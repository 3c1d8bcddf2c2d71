/*
 * Checks the table-driven harmonic-sum kernels sumHarmonics44k and sumHarmonics48k bit for bit
 * against ReferenceKernel, a recursive statement of the same rule, and pins down each table's step
 * order, harmonic counts, bins, slots and sharing. Each step takes a fundamental on a quarter-bin
 * grid, sums its harmonics from peakSpectrum, and keeps in slotSalience and slotFundamental the
 * largest sum for each MIDI slot, the first one on ties. Since comparisons are bitwise, summation
 * order, signed zeros and NaNs must all match exactly.
 */
#include "recognition/HarmonicAnalyser.h"
#include "recognition/HarmonicKernelTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// One kernel family: the lowest and highest fundamental in bins, the hertz per bin of an
// 8192-point transform, the step table's accessor and the analyser member that runs it.
struct Family
{
    const char* name;
    double lo, hi, binWidth;
    const HarmonicKernelTable& (*table)();
    void (HarmonicAnalyser::*kernel)();
};

// Lets gtest print a Family by its name in failure messages.
void PrintTo(const Family& family, std::ostream* os)
{
    *os << family.name;
}

// 44100 / 8192 ≈ 5.383 Hz per bin, so fundamentals of 12..230 bins span about 65 to 1238 Hz.
const Family family44k{"44k",
                       12.0,
                       230.0,
                       44100.0 / 8192.0,
                       &HarmonicKernelTable::family44k,
                       &HarmonicAnalyser::sumHarmonics44k};
const Family family48k{"48k",
                       11.0,
                       218.5,
                       48000.0 / 8192.0,
                       &HarmonicKernelTable::family48k,
                       &HarmonicAnalyser::sumHarmonics48k};

// Written straight from the rule, as a recursive walk down each halving chain: every top
// fundamental sums its harmonics in ascending order; its half continues from the top's first
// four terms with its own odd harmonics and those above 8; the next half starts afresh.
class ReferenceKernel
{
public:
    // Slots start at −FLT_MAX with fundamental 0, the values expected in slots that no step
    // reaches.
    ReferenceKernel(const Family& family, const float* spectrum) : f(family), x(spectrum)
    {
        std::fill(std::begin(salience), std::end(salience), -FLT_MAX);
        std::fill(std::begin(fundamental), std::end(fundamental), 0.0f);
        // Tops descend in quarter bins and stop above hi / 2, and lower fundamentals are reached
        // by halving: the 44k tops run from 230 down to 115.25.
        for (double top = f.hi; top > f.hi / 2.0; top -= 0.25)
            visit(top, false, 0.0f);
    }

    // Indexed by MIDI slot 0..89.
    float salience[90];
    float fundamental[90];
    // Every fundamental in the order visited.
    std::vector<double> order;

private:
    void visit(double fund, bool fromAscendingParent, float parentFirstFour)
    {
        order.push_back(fund);
        std::vector<float> terms;
        // Up to 11 harmonics, stopping at the first whose rounded bin passes 1022, so bin 1023 is
        // never read: 5 × 230 = 1150 leaves four.
        for (int k = 1; k <= 11; ++k)
        {
            const double bin = std::floor(k * fund + 0.5);
            if (bin > 1022.0)
                break;
            terms.push_back(x[int(bin)]);
        }

        // firstFour stays 0 for a shared step, so its own half starts afresh.
        float sum, firstFour = 0.0f;
        if (!fromAscendingParent)
        {
            // Summed as ((h1 + h2) + h3) + h4, then onward, so float results match only if the
            // kernel associates the same way.
            sum = std::accumulate(terms.begin() + 1, terms.begin() + 4, terms[0]);
            firstFour = sum;
            sum = std::accumulate(terms.begin() + 4, terms.end(), sum);
        }
        else
        {
            // A half's harmonics 2, 4, 6 and 8 are its parent's first four, so it starts from that
            // sum and adds harmonics 1, 3, 5, 7, 9, 10 and 11 as far as they exist.
            sum = parentFirstFour;
            for (int harmonic : {1, 3, 5, 7, 9, 10, 11})
                if (harmonic <= int(terms.size()))
                    sum = sum + terms[size_t(harmonic - 1)];
        }

        // Nearest MIDI note of the fundamental's frequency: 230 bins × 5.383 Hz = 1238 Hz gives
        // 86.9, slot 87.
        const int slot = int(std::floor(12.0 * std::log2(fund * f.binWidth / 440.0) + 69.0 + 0.5));
        // Strictly greater keeps the earlier of equal sums, and a NaN sum never compares greater.
        if (sum > salience[slot])
        {
            salience[slot] = sum;
            fundamental[slot] = float(fund);
        }

        const double half = fund / 2.0;
        // Halving continues only while the half stays on the quarter grid and at or above lo: 230
        // → 115 → 57.5 → 28.75, then 14.375 is off the grid.
        if (std::floor(half * 4.0) == half * 4.0 && half >= f.lo)
            visit(half, !fromAscendingParent, firstFour);
    }

    const Family& f;
    const float* x;
};

struct KernelRun
{
    // Copies the spectrum into peakSpectrum and runs the family's kernel through its member
    // pointer.
    explicit KernelRun(const Family& family, const std::vector<float>& spectrum) : analyser(weights)
    {
        std::copy(spectrum.begin(), spectrum.end(), analyser.peakSpectrum);
        (analyser.*family.kernel)();
    }
    // Zero weights, declared before analyser so they are initialised before its constructor
    // receives them.
    float weights[128] = {};
    HarmonicAnalyser analyser;
};

// One draw in 20 gives +0, one −0 and one NaN; the rest are ±m × 2^e with m in [0.5, 1) and |e| ≤
// maxExponent, negative when a second draw falls below 7.
float randomValue(std::mt19937& rng, int maxExponent)
{
    std::uniform_int_distribution<int> kind(0, 19);
    switch (kind(rng))
    {
    case 0:
        return 0.0f;
    case 1:
        return -0.0f;
    case 2:
        return std::numeric_limits<float>::quiet_NaN();
    default:
    {
        std::uniform_real_distribution<float> mantissa(0.5f, 1.0f);
        std::uniform_int_distribution<int> exponent(-maxExponent, maxExponent);
        const float v = std::ldexp(mantissa(rng), exponent(rng));
        return kind(rng) < 7 ? -v : v;
    }
    }
}

class KernelFamily : public testing::TestWithParam<Family>
{
};

TEST_P(KernelFamily, MatchesTheChainRuleBitForBitOnRandomSpectra)
{
    const Family& family = GetParam();
    // A fixed seed, so a failing trial repeats exactly.
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 300; ++trial)
    {
        // Mostly moderate exponents, some wide enough to overflow to infinities and NaNs, some
        // spectra of a few small integers where equal sums are common, and some of signed zeros,
        // where only the exact association keeps a sum at -0.
        std::vector<float> spectrum(1024);
        // Trials 9, 19, ...: signed zeros, about one in 30 of them positive.
        if (trial % 10 == 9)
        {
            std::uniform_int_distribution<int> few(0, 29);
            for (float& v : spectrum)
                v = few(rng) == 0 ? 0.0f : -0.0f;
        }
        else if (trial % 5 == 4)
        {
            // Trials 4, 14, ...: only the values 0, 1 and 2.
            std::uniform_int_distribution<int> small(0, 2);
            for (float& v : spectrum)
                v = float(small(rng));
        }
        else
        {
            // Trials 3, 8, 13, ...: exponents up to ±127, where sums can overflow.
            const int maxExponent = trial % 5 == 3 ? 127 : 40;
            for (float& v : spectrum)
                v = randomValue(rng, maxExponent);
        }

        KernelRun run(family, spectrum);
        ReferenceKernel reference(family, spectrum.data());
        // memcmp compares bits, so −0 against +0 or differing NaN bits also fail.
        ASSERT_EQ(0, std::memcmp(reference.salience, run.analyser.slotSalience, sizeof reference.salience))
            << family.name << " trial " << trial;
        ASSERT_EQ(
            0, std::memcmp(reference.fundamental, run.analyser.slotFundamental, sizeof reference.fundamental))
            << family.name << " trial " << trial;
    }
}

TEST_P(KernelFamily, EvaluatesEveryQuarterBinOnceInChainOrder)
{
    const Family& family = GetParam();
    const std::vector<float> zeros(1024, 0.0f);
    // An all-zero spectrum is enough, since only the visiting order is compared.
    ReferenceKernel reference(family, zeros.data());
    const auto& steps = family.table().steps();
    ASSERT_EQ(reference.order.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
        ASSERT_EQ(float(reference.order[i]), steps[i].fundamental) << i;
    // Each quarter bin from lo to hi appears once: (230 − 12) × 4 + 1 = 873 for 44k and (218.5 −
    // 11) × 4 + 1 = 831 for 48k.
    EXPECT_EQ(size_t((family.hi - family.lo) * 4.0 + 1.0), steps.size());
}

// Each instance is named after its family.
INSTANTIATE_TEST_SUITE_P(Kernels, KernelFamily, testing::Values(family44k, family48k),
                         [](const testing::TestParamInfo<Family>& info)
                         { return std::string(info.param.name); });

TEST(HarmonicKernel, ChainOrderStartsAndEndsAsDocumented)
{
    struct Case
    {
        const Family* family;
        std::vector<float> first, last;
    };
    // Depth first along each chain: 230 halves down to 28.75, 229.75 and 229.25 have no half on
    // the grid, and 229.5 stops at 114.75. The last top, 115.25, has no half on the grid either,
    // so the table ends with it.
    const Case cases[] = {
        {&family44k,
         {230, 115, 57.5, 28.75, 229.75, 229.5, 114.75, 229.25, 229, 114.5, 57.25},
         {115.5, 57.75, 115.25}},
        {&family48k, {218.5, 109.25, 218.25, 218, 109, 54.5, 27.25}, {109.75, 109.5, 54.75}},
    };
    for (const Case& c : cases)
    {
        const auto& steps = c.family->table().steps();
        EXPECT_EQ(c.family == &family44k ? 873u : 831u, steps.size());
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(c.first[i], steps[i].fundamental) << c.family->name << " first " << i;
        for (size_t i = 0; i < c.last.size(); ++i)
            EXPECT_EQ(c.last[i], steps[steps.size() - c.last.size() + i].fundamental) << c.family->name;
    }
}

TEST(HarmonicKernel, HarmonicCountFollowsTheFundamental)
{
    struct Range
    {
        float from, to;
        int count;
    };
    // The count is how many harmonics keep their rounded bin within 1022: 5 × 204.5 = 1022.5
    // rounds to 1023, so 204.5 gets four, while 5 × 204.25 = 1021.25 allows five.
    const Range ranges[] = {{204.5f, 230.0f, 4}, {170.5f, 204.25f, 5},  {146.25f, 170.25f, 6},
                            {128.0f, 146.0f, 7}, {113.75f, 127.75f, 8}, {102.25f, 113.5f, 9},
                            {93.0f, 102.0f, 10}, {11.0f, 92.75f, 11}};
    for (const Family* family : {&family44k, &family48k})
        for (const HarmonicKernelTable::Step& step : family->table().steps())
        {
            int expected = -1;
            for (const Range& r : ranges)
                if (step.fundamental >= r.from && step.fundamental <= r.to)
                    expected = r.count;
            EXPECT_EQ(expected, step.harmonicCount) << family->name << " " << step.fundamental;
            for (int k = 0; k < step.harmonicCount; ++k)
                EXPECT_LE(step.bins[k], 1022);
        }
}

TEST(HarmonicKernel, TellingRows)
{
    struct Row
    {
        const Family* family;
        float fundamental;
        int slot;
        std::vector<int> bins;
        float sharedFrom; // 0 for an ascending sum
    };
    // sharedFrom names the parent whose first four harmonics a step reuses. Bins round halves up,
    // so 9 × 113.5 = 1021.5 gives 1022 and 113.5 keeps a ninth harmonic.
    const Row rows[] = {
        {&family44k, 230, 87, {230, 460, 690, 920}, 0},
        {&family44k, 115, 75, {115, 230, 345, 460, 575, 690, 805, 920}, 230},
        {&family44k, 57.5, 63, {58, 115, 173, 230, 288, 345, 403, 460, 518, 575, 633}, 0},
        {&family44k, 28.75, 51, {29, 58, 86, 115, 144, 173, 201, 230, 259, 288, 316}, 57.5},
        {&family44k, 113.5, 75, {114, 227, 341, 454, 568, 681, 795, 908, 1022}, 227},
        {&family44k, 12, 36, {12, 24, 36, 48, 60, 72, 84, 96, 108, 120, 132}, 0},
        {&family48k, 218.5, 87, {219, 437, 656, 874}, 0},
        {&family48k, 109.25, 75, {109, 219, 328, 437, 546, 656, 765, 874, 983}, 218.5},
        {&family48k, 115, 76, {115, 230, 345, 460, 575, 690, 805, 920}, 0},
        {&family48k, 11, 36, {11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121}, 0},
        {&family44k, 204.5, 85, {205, 409, 614, 818}, 0},
        {&family48k, 204.5, 86, {205, 409, 614, 818}, 0},
        {&family44k, 93, 71, {93, 186, 279, 372, 465, 558, 651, 744, 837, 930}, 186},
        {&family48k, 93, 73, {93, 186, 279, 372, 465, 558, 651, 744, 837, 930}, 186},
    };
    for (const Row& row : rows)
    {
        const auto& steps = row.family->table().steps();
        size_t i = 0;
        // Matched by exact value, since quarter-bin fundamentals are exact in float.
        while (i < steps.size() && steps[i].fundamental != row.fundamental)
            ++i;
        ASSERT_LT(i, steps.size()) << row.fundamental;
        const HarmonicKernelTable::Step& step = steps[i];
        SCOPED_TRACE(std::string(row.family->name) + " " + std::to_string(row.fundamental));
        EXPECT_EQ(row.slot, step.slot);
        EXPECT_EQ(std::vector<int>(step.bins, step.bins + step.harmonicCount), row.bins);
        EXPECT_EQ(row.sharedFrom != 0.0f, step.shared);
        // A shared step directly follows its parent in the table, and that parent is an ascending
        // one.
        if (step.shared)
        {
            EXPECT_EQ(row.sharedFrom, steps[i - 1].fundamental);
            EXPECT_FALSE(steps[i - 1].shared);
        }
    }
}

TEST(HarmonicKernel, AllZeroSpectrumReportsTheFirstFundamentalOfEachSlot)
{
    struct Case
    {
        const Family* family;
        int slot;
        float fundamental;
    };
    // On ties the first step in chain order wins: for 44k slot 36 that is 12.5, reached from top
    // 200 before 12 is reached from 192, since tops descend.
    const Case cases[] = {{&family44k, 87, 230},   {&family44k, 75, 115},    {&family44k, 36, 12.5},
                          {&family48k, 87, 218.5}, {&family48k, 75, 109.25}, {&family48k, 36, 11.25}};
    for (const Case& c : cases)
    {
        KernelRun run(*c.family, std::vector<float>(1024, 0.0f));
        EXPECT_EQ(0.0f, run.analyser.slotSalience[c.slot]) << c.family->name << " " << c.slot;
        EXPECT_EQ(c.fundamental, run.analyser.slotFundamental[c.slot]) << c.family->name << " " << c.slot;
        // Every slot from 36 to 87 holds some fundamental, so all read 0, while slots outside that
        // range keep −FLT_MAX and fundamental 0.
        for (int s = 36; s <= 87; ++s)
            EXPECT_EQ(0.0f, run.analyser.slotSalience[s]) << s;
        for (int s : {0, 17, 35, 88, 89})
        {
            EXPECT_EQ(-FLT_MAX, run.analyser.slotSalience[s]) << s;
            EXPECT_EQ(0.0f, run.analyser.slotFundamental[s]) << s;
        }
    }
}

TEST(HarmonicKernel, EqualSumsKeepTheEarlierFundamentalInChainOrder)
{
    // Only the first harmonic of the slot-75 fundamentals is lit, so all of them sum to 1.
    struct Case
    {
        int fromBin, toBin;
        float expected;
    };
    const Case cases[] = {
        {113, 119, 115.0f},  // the halving of 230 comes first
        {116, 119, 118.75f}, // only top fundamentals are lit: the highest of them comes first
    };
    for (const Case& c : cases)
    {
        std::vector<float> spectrum(1024, 0.0f);
        // With 113..119 lit, 115, the half of the first top 230, is visited before any lower top,
        // so it wins the tie.
        for (int b = c.fromBin; b <= c.toBin; ++b)
            spectrum[size_t(b)] = 1.0f;
        KernelRun run(family44k, spectrum);
        EXPECT_EQ(1.0f, run.analyser.slotSalience[75]);
        EXPECT_EQ(c.expected, run.analyser.slotFundamental[75]) << c.fromBin;
    }
}

TEST(HarmonicKernel, NaNSumsNeverEnterASlot)
{
    // Every sum is NaN, so no slot changes.
    std::vector<float> spectrum(1024, std::numeric_limits<float>::quiet_NaN());
    KernelRun run(family44k, spectrum);
    for (int s = 0; s < 90; ++s)
    {
        EXPECT_EQ(-FLT_MAX, run.analyser.slotSalience[s]) << s;
        EXPECT_EQ(0.0f, run.analyser.slotFundamental[s]) << s;
    }
}

TEST(HarmonicKernel, ReadsNeitherBin1023NorBinsBelowTheLowestFundamental)
{
    for (const Family* family : {&family44k, &family48k})
    {
        std::vector<float> spectrum(1024, 0.0f);
        const int lowest = int(family->lo);
        // NaN fills bins 0..lo−1 and bin 1023: reading any of them would make a slot's sum NaN and
        // leave it at −FLT_MAX instead of 0.
        for (int b = 0; b < lowest; ++b)
            spectrum[size_t(b)] = std::numeric_limits<float>::quiet_NaN();
        spectrum[1023] = std::numeric_limits<float>::quiet_NaN();
        KernelRun run(*family, spectrum);
        for (int s = 36; s <= 87; ++s)
            EXPECT_EQ(0.0f, run.analyser.slotSalience[s]) << family->name << " " << s;
    }
}

TEST(HarmonicKernel, UpdateSlotKeepsTheFirstOfEqualSums)
{
    float weights[128] = {};
    auto analyser = std::make_unique<HarmonicAnalyser>(weights);
    analyser->slotSalience[40] = 2.0f;
    analyser->slotFundamental[40] = 20.0f;
    // An equal sum leaves the held fundamental and so does a NaN sum; only 2.5 > 2.0 replaces both
    // values.
    analyser->updateSlot(40, 21.0f, 2.0f);
    EXPECT_EQ(20.0f, analyser->slotFundamental[40]);
    analyser->updateSlot(40, 22.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(20.0f, analyser->slotFundamental[40]);
    analyser->updateSlot(40, 23.0f, 2.5f);
    EXPECT_EQ(23.0f, analyser->slotFundamental[40]);
    EXPECT_EQ(2.5f, analyser->slotSalience[40]);
}
} // namespace
