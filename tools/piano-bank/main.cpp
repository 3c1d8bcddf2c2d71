// Builds the embedded piano bank: renders the acoustic grand piano of a General MIDI SoundFont 2 file at
// 29 notes in two dynamics, writes them as stereo 44100 Hz Ogg Vorbis files with a "grandpiano.sfz" sample
// map, and zips them.
//
//   piano-bank [soundfont.sf2] [output.zip]
//
// Each note is rendered through the SoundFont's own loop and volume envelope, freed of any DC offset, then
// faded out so that it ends in silence well before the player's end-of-sample margin: the bank plays
// without loops. All notes share one gain that keeps the loudest decoded sample below -1 dBFS. The encoder
// is seeded, so the same SoundFont gives the same archive byte for byte.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace
{
constexpr double outputRate = 44100.0;
constexpr int endMargin = 4410; // the player stops a sound this close to its end
constexpr int oggQuality = 2;
constexpr float peakLimit = 0.891f; // -1 dBFS, for the decoded samples
constexpr float peakTarget = 0.84f; // before encoding: the codec's ringing needs some room
constexpr double dcCutoffHz = 5.0;  // far below the lowest note of the bank (32.7 Hz)

// ---------------------------------------------------------------------------------------------------
// SoundFont 2 reading

struct SampleHeader
{
    juce::uint32 start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 44100;
    int originalPitch = 60, pitchCorrection = 0, type = 1;
};

struct Zone
{
    std::map<int, juce::int16> generators;
    int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;

    bool has(int g) const { return generators.count(g) != 0; }
    int get(int g, int fallback) const { return has(g) ? generators.at(g) : fallback; }
    bool covers(int key, int velocity) const
    {
        return lowKey <= key && key <= highKey && lowVelocity <= velocity && velocity <= highVelocity;
    }
};

enum Generator
{
    startAddrsOffset = 0,
    endAddrsOffset = 1,
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4,
    endAddrsCoarseOffset = 12,
    pan = 17,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    keynumToVolEnvDecay = 40,
    instrumentGen = 41,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleID = 53,
    sampleModes = 54,
    overridingRootKey = 58
};

class SoundFont
{
public:
    explicit SoundFont(const juce::File& file)
    {
        if (!file.loadFileAsData(data) || data.getSize() < 12)
            return;
        parseList(12, data.getSize());
        ok = smplOffset > 0 && !presetHeaders.empty() && !sampleHeaders.empty();
    }

    bool isValid() const { return ok; }

    // The zones of the instrument of preset bank/program that sound at key and velocity, with the
    // preset zone's additive generators folded in.
    std::vector<Zone> zonesFor(int bank, int program, int key, int velocity) const
    {
        std::vector<Zone> result;
        for (size_t p = 0; p + 1 < presetHeaders.size(); ++p)
        {
            if (presetHeaders[p].bank != bank || presetHeaders[p].program != program)
                continue;
            auto presetZones =
                zones(presetBags, presetGens, presetHeaders[p].bag, presetHeaders[p + 1].bag, instrumentGen);
            for (const auto& pz : presetZones)
            {
                if (!pz.covers(key, velocity) || !pz.has(instrumentGen))
                    continue;
                const int inst = pz.get(instrumentGen, 0);
                if (inst < 0 || (size_t)inst + 1 >= instrumentBags.size())
                    continue;
                auto instZones = zones(instBags, instGens, instrumentBags[(size_t)inst],
                                       instrumentBags[(size_t)inst + 1], sampleID);
                for (auto z : instZones)
                {
                    if (!z.covers(key, velocity) || !z.has(sampleID))
                        continue;
                    for (int g : {coarseTune, fineTune, initialAttenuation, pan, decayVolEnv, sustainVolEnv})
                        if (pz.has(g))
                            z.generators[g] = (juce::int16)(z.get(g, 0) + pz.get(g, 0));
                    result.push_back(z);
                }
            }
            break;
        }
        return result;
    }

    const SampleHeader* sample(int index) const
    {
        return index >= 0 && (size_t)index < sampleHeaders.size() ? &sampleHeaders[(size_t)index] : nullptr;
    }

    float sampleValue(juce::uint32 index) const
    {
        if ((size_t)index >= smplCount)
            return 0.0f;
        // The samples are signed 16-bit values.
        return (float)(juce::int16)juce::ByteOrder::littleEndianShort(data.begin() + smplOffset + 2 * index) /
               32768.0f;
    }

private:
    struct PresetHeader
    {
        int program, bank, bag;
    };

    juce::uint32 u32(size_t at) const { return juce::ByteOrder::littleEndianInt(data.begin() + at); }
    juce::uint16 u16(size_t at) const { return juce::ByteOrder::littleEndianShort(data.begin() + at); }

    void parseList(size_t begin, size_t end)
    {
        for (size_t at = begin; at + 8 <= end;)
        {
            const juce::String id(data.begin() + at, 4);
            const size_t size = u32(at + 4), body = at + 8;
            if (body + size > data.getSize())
                return;
            if (id == "LIST")
                parseList(body + 4, body + size);
            else
                chunk(id, body, size);
            at = body + size + (size & 1);
        }
    }

    void chunk(const juce::String& id, size_t at, size_t size)
    {
        if (id == "smpl")
        {
            smplOffset = at;
            smplCount = size / 2;
        }
        else if (id == "phdr")
            for (size_t i = 0; i + 38 <= size; i += 38)
                presetHeaders.push_back({u16(at + i + 20), u16(at + i + 22), u16(at + i + 24)});
        else if (id == "pbag")
            for (size_t i = 0; i + 4 <= size; i += 4)
                presetBags.push_back(u16(at + i));
        else if (id == "pgen")
            readGens(presetGens, at, size);
        else if (id == "inst")
            for (size_t i = 0; i + 22 <= size; i += 22)
                instrumentBags.push_back(u16(at + i + 20));
        else if (id == "ibag")
            for (size_t i = 0; i + 4 <= size; i += 4)
                instBags.push_back(u16(at + i));
        else if (id == "igen")
            readGens(instGens, at, size);
        else if (id == "shdr")
            for (size_t i = 0; i + 46 <= size; i += 46)
            {
                SampleHeader h;
                h.start = u32(at + i + 20);
                h.end = u32(at + i + 24);
                h.loopStart = u32(at + i + 28);
                h.loopEnd = u32(at + i + 32);
                h.rate = u32(at + i + 36);
                h.originalPitch = (juce::uint8)data[at + i + 40];
                h.pitchCorrection = (juce::int8)data[at + i + 41];
                h.type = u16(at + i + 44);
                sampleHeaders.push_back(h);
            }
    }

    void readGens(std::vector<std::pair<int, juce::int16>>& gens, size_t at, size_t size)
    {
        for (size_t i = 0; i + 4 <= size; i += 4)
            gens.emplace_back(u16(at + i), (juce::int16)u16(at + i + 2));
    }

    // Zones of bags [first, last); a first zone without the terminal generator is global.
    std::vector<Zone> zones(const std::vector<int>& bags,
                            const std::vector<std::pair<int, juce::int16>>& gens, int first, int last,
                            int terminal) const
    {
        std::vector<Zone> result;
        Zone global;
        for (int b = first; b < last && (size_t)b + 1 < bags.size(); ++b)
        {
            Zone z = global;
            for (int g = bags[(size_t)b]; g < bags[(size_t)b + 1] && (size_t)g < gens.size(); ++g)
            {
                const auto [oper, amount] = gens[(size_t)g];
                if (oper == keyRange)
                {
                    z.lowKey = amount & 0xff;
                    z.highKey = (amount >> 8) & 0xff;
                }
                else if (oper == velRange)
                {
                    z.lowVelocity = amount & 0xff;
                    z.highVelocity = (amount >> 8) & 0xff;
                }
                else
                    z.generators[oper] = amount;
            }
            if (!z.has(terminal))
            {
                if (b == first)
                    global = z;
                continue;
            }
            result.push_back(z);
        }
        return result;
    }

    juce::MemoryBlock data;
    bool ok = false;
    size_t smplOffset = 0, smplCount = 0;
    std::vector<PresetHeader> presetHeaders;
    std::vector<int> presetBags, instrumentBags, instBags;
    std::vector<std::pair<int, juce::int16>> presetGens, instGens;
    std::vector<SampleHeader> sampleHeaders;
};

// ---------------------------------------------------------------------------------------------------
// Rendering

double timecentsToSeconds(int tc)
{
    return std::pow(2.0, tc / 1200.0);
}

// One zone's sample played at key for the given number of output samples, through its loop and its
// volume envelope.
std::vector<float> renderZone(const SoundFont& font, const Zone& zone, int key, int length, double correction)
{
    std::vector<float> out((size_t)length, 0.0f);
    const SampleHeader* h = font.sample(zone.get(sampleID, -1));
    if (h == nullptr || h->end <= h->start || h->rate == 0)
        return out;

    const double start =
        h->start + zone.get(startAddrsOffset, 0) + 32768.0 * zone.get(startAddrsCoarseOffset, 0);
    const double end = h->end + zone.get(endAddrsOffset, 0) + 32768.0 * zone.get(endAddrsCoarseOffset, 0);
    const double loopStart =
        h->loopStart + zone.get(startloopAddrsOffset, 0) + 32768.0 * zone.get(startloopAddrsCoarseOffset, 0);
    const double loopEnd =
        h->loopEnd + zone.get(endloopAddrsOffset, 0) + 32768.0 * zone.get(endloopAddrsCoarseOffset, 0);
    const bool looping = (zone.get(sampleModes, 0) & 1) != 0 && loopEnd > loopStart + 8 && loopEnd <= end;

    const int root =
        zone.get(overridingRootKey, -1) >= 0 ? zone.get(overridingRootKey, -1) : h->originalPitch;
    const double cents = (key - root) * 100.0 + zone.get(coarseTune, 0) * 100.0 + zone.get(fineTune, 0) -
                         h->pitchCorrection + correction;
    const double step = std::pow(2.0, cents / 1200.0) * h->rate / outputRate;

    const double attack = timecentsToSeconds(zone.get(attackVolEnv, -12000));
    const double hold = timecentsToSeconds(zone.get(holdVolEnv, -12000));
    const double decay =
        timecentsToSeconds(zone.get(decayVolEnv, -12000) + zone.get(keynumToVolEnvDecay, 0) * (60 - key));
    const double sustainDb = -juce::jlimit(0, 1440, (int)zone.get(sustainVolEnv, 0)) / 10.0;
    const double gain = std::pow(10.0, -zone.get(initialAttenuation, 0) / 200.0);

    double position = start;
    for (int n = 0; n < length; ++n)
    {
        if (looping)
            while (position >= loopEnd)
                position -= loopEnd - loopStart;
        else if (position >= end - 2)
            break;

        // Cubic Hermite interpolation between the four neighbours.
        const auto i = (juce::uint32)position;
        const float f = (float)(position - i);
        auto at = [&](juce::uint32 k)
        {
            if (looping && k >= (juce::uint32)loopEnd)
                k -= (juce::uint32)(loopEnd - loopStart);
            return font.sampleValue(k);
        };
        const float y0 = at(i > 0 ? i - 1 : i), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
        const float c1 = 0.5f * (y2 - y0), c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3,
                    c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        const float value = ((c3 * f + c2) * f + c1) * f + y1;

        const double t = n / outputRate;
        double level;
        if (t < attack)
            level = t / attack;
        else if (t < attack + hold)
            level = 1.0;
        else
        {
            const double db = -96.0 * (t - attack - hold) / decay;
            level = std::pow(10.0, std::max(db, sustainDb) / 20.0);
        }
        out[(size_t)n] = value * (float)(gain * level);
        position += step;
    }
    return out;
}

// Left and right of one note: stereo pairs by their sample type, mono zones panned.
std::optional<juce::AudioBuffer<float>> renderNote(const SoundFont& font, int key, int velocity, int length,
                                                   double correction)
{
    auto zones = font.zonesFor(0, 0, key, velocity);
    if (zones.empty())
        return std::nullopt;
    juce::AudioBuffer<float> audio(2, length);
    audio.clear();
    for (const auto& zone : zones)
    {
        const SampleHeader* h = font.sample(zone.get(sampleID, -1));
        if (h == nullptr)
            continue;
        const auto samples = renderZone(font, zone, key, length, correction);
        float left = 1.0f, right = 1.0f;
        if (h->type == 2)
            left = 0.0f;
        else if (h->type == 4)
            right = 0.0f;
        else
        {
            const double p = juce::jlimit(-500, 500, (int)zone.get(pan, 0)) / 1000.0 + 0.5;
            left = (float)std::cos(p * juce::MathConstants<double>::halfPi) * 1.41421356f;
            right = (float)std::sin(p * juce::MathConstants<double>::halfPi) * 1.41421356f;
        }
        audio.addFrom(0, 0, samples.data(), length, left);
        audio.addFrom(1, 0, samples.data(), length, right);
    }
    return audio;
}

// Cents by which the fundamental of the audio lies above the note, over the 0.7 s after the onset in
// which a player hears its pitch. Each of the first partials is the strongest spectral line within a
// semitone of its multiple of the note; the partials are then fitted as a stiff string's,
// f(k) = k f sqrt(1 + B k^2), each weighted by its strength, and the fitted first partial is the
// pitch. The lowest notes need the fit: their first partial is faint, and the window cannot tell it
// from its neighbours' skirts (C1 read 70 cents flat).
double measureDeviation(const juce::AudioBuffer<float>& audio, int note)
{
    const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    const int from = (int)(0.1 * outputRate), count = (int)(0.7 * outputRate);
    const float* x = audio.getReadPointer(0);
    std::vector<double> windowed((size_t)count);
    for (int n = 0; n < count; ++n)
        windowed[(size_t)n] =
            x[from + n] * (0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * n / count));
    auto magnitude = [&](double frequency)
    {
        // A rotating phasor: one complex product per sample instead of a sine and a cosine.
        const double w = 2.0 * juce::MathConstants<double>::pi * frequency / outputRate;
        const double stepRe = std::cos(w), stepIm = -std::sin(w);
        double re = 0.0, im = 0.0, pRe = 1.0, pIm = 0.0;
        for (int n = 0; n < count; ++n)
        {
            re += windowed[(size_t)n] * pRe;
            im += windowed[(size_t)n] * pIm;
            const double next = pRe * stepRe - pIm * stepIm;
            pIm = pRe * stepIm + pIm * stepRe;
            pRe = next;
        }
        return std::hypot(re, im);
    };

    double sw = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int k = 1; k <= 6 && k * f0 < 5000.0; ++k)
    {
        auto at = [&](double c)
        {
            return magnitude(k * f0 * std::pow(2.0, c / 1200.0));
        };
        double best = 0.0, bestMagnitude = -1.0;
        for (double c = -100.0; c <= 100.0; c += 1.0)
            if (const double m = at(c); m > bestMagnitude)
            {
                bestMagnitude = m;
                best = c;
            }
        for (double step : {0.5, 0.25, 0.125})
            for (double c : {best - step, best + step})
                if (const double m = at(c); m > bestMagnitude)
                {
                    bestMagnitude = m;
                    best = c;
                }
        const double kk = (double)k * k, y = std::pow(f0 * std::pow(2.0, best / 1200.0), 2.0);
        sw += bestMagnitude;
        sx += bestMagnitude * kk;
        sy += bestMagnitude * y;
        sxx += bestMagnitude * kk * kk;
        sxy += bestMagnitude * kk * y;
    }
    const double spread = sw * sxx - sx * sx;
    const double slope = spread > 1e-9 * sw * sxx ? (sw * sxy - sx * sy) / spread : 0.0;
    const double first = std::sqrt((sy - slope * sx) / sw + slope);
    return 1200.0 * std::log2(first / f0);
}

// Removes any DC offset: a first-order high-pass far below the lowest note.
void removeDc(juce::AudioBuffer<float>& audio)
{
    const double r = 1.0 - juce::MathConstants<double>::twoPi * dcCutoffHz / outputRate;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* data = audio.getWritePointer(c);
        double previousIn = 0.0, previousOut = 0.0;
        for (int n = 0; n < audio.getNumSamples(); ++n)
        {
            const double out = data[n] - previousIn + r * previousOut;
            previousIn = data[n];
            previousOut = out;
            data[n] = (float)out;
        }
    }
}

// Ends the note in silence: a raised-cosine fade over its last second before the player's margin.
void fadeOut(juce::AudioBuffer<float>& audio)
{
    const int length = audio.getNumSamples();
    const int fadeEnd = length - endMargin;
    const int fadeLength = (int)outputRate;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        float* data = audio.getWritePointer(c);
        for (int n = juce::jmax(0, fadeEnd - fadeLength); n < fadeEnd; ++n)
            data[n] *= 0.5f + 0.5f * (float)std::cos(juce::MathConstants<double>::pi *
                                                     (n - (fadeEnd - fadeLength)) / fadeLength);
        for (int n = fadeEnd; n < length; ++n)
            data[n] = 0.0f;
    }
}

juce::String noteName(int note)
{
    static const char* const names[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    return juce::String(names[note % 12]) + juce::String(note / 12 - 1);
}

// The Ogg page checksum: CRC-32 with the polynomial 0x04c11db7, not reflected, starting from 0.
juce::uint32 oggChecksum(const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= (juce::uint32)data[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The encoder gives every stream a random serial number; a fixed one makes the same audio give the same
// bytes. Every page carries the number and a checksum over the page.
void setSerialNumber(juce::MemoryBlock& ogg, juce::uint32 serial)
{
    auto* data = static_cast<juce::uint8*>(ogg.getData());
    const size_t size = ogg.getSize();
    for (size_t page = 0; page + 27 <= size && std::memcmp(data + page, "OggS", 4) == 0;)
    {
        const int segments = data[page + 26];
        if (page + 27 + (size_t)segments > size)
            return;
        size_t length = 27 + (size_t)segments;
        for (int i = 0; i < segments; ++i)
            length += data[page + 27 + (size_t)i];
        if (page + length > size)
            return;
        for (int i = 0; i < 4; ++i)
        {
            data[page + 14 + (size_t)i] = (juce::uint8)(serial >> (8 * i));
            data[page + 22 + (size_t)i] = 0;
        }
        const juce::uint32 crc = oggChecksum(data + page, length);
        for (int i = 0; i < 4; ++i)
            data[page + 22 + (size_t)i] = (juce::uint8)(crc >> (8 * i));
        page += length;
    }
}

juce::MemoryBlock encodeOgg(const juce::AudioBuffer<float>& audio, const juce::String& name)
{
    juce::MemoryBlock block;
    juce::OggVorbisAudioFormat format;
    auto* stream = new juce::MemoryOutputStream(block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(stream, outputRate, 2, 16, {}, oggQuality));
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }
    writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    writer.reset();
    setSerialNumber(block, (juce::uint32)name.hashCode());
    return block;
}

// The largest magnitude of the decoded samples.
float decodedPeak(const juce::MemoryBlock& ogg)
{
    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(new juce::MemoryInputStream(ogg, false), true));
    if (reader == nullptr)
        return 0.0f;
    juce::AudioBuffer<float> audio((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio.getMagnitude(0, audio.getNumSamples());
}

// Seconds a note lasts: low strings ring longer than high ones.
double durationOf(int note)
{
    return juce::jlimit(2.0, 7.0, 7.0 - (note - 24) * 0.075);
}
} // namespace

int main(int argc, char** argv)
{
    const juce::File fontFile(argc > 1 ? argv[1] : "/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const juce::File zipFile =
        juce::File::getCurrentWorkingDirectory().getChildFile(argc > 2 ? argv[2] : "grandpiano.zip");

    SoundFont font(fontFile);
    if (!font.isValid())
    {
        std::fprintf(stderr, "Cannot read the SoundFont %s\n", fontFile.getFullPathName().toRawUTF8());
        return 1;
    }

    // c, d#, f# and a of octaves 1 to 7, then c8.
    std::vector<int> notes;
    for (int octave = 1; octave <= 7; ++octave)
        for (int semitone : {0, 3, 6, 9})
            notes.push_back(12 * (octave + 1) + semitone);
    notes.push_back(108);

    struct Layer
    {
        const char* prefix;
        int velocity, low, high;
    } const layers[] = {{"f", 127, 80, 127}, {"p", 60, 0, 79}};

    std::map<juce::String, juce::MemoryBlock> files;
    std::map<int, float> forteRms;
    float peak = 0.0f;
    std::vector<std::pair<juce::String, juce::AudioBuffer<float>>> rendered;
    for (const auto& layer : layers)
        for (int note : notes)
        {
            const int length = (int)(durationOf(note) * outputRate);
            auto audio = renderNote(font, note, layer.velocity, length, 0.0);
            if (!audio)
            {
                std::fprintf(stderr, "No piano zone for note %d\n", note);
                return 1;
            }
            // The sampler plays equal temperament: pull each note onto its exact pitch.
            const double deviation = measureDeviation(*audio, note);
            audio = renderNote(font, note, layer.velocity, length, -deviation);
            removeDc(*audio);
            std::printf("%s %s: %+.1f cents corrected\n", layer.prefix, noteName(note).toRawUTF8(),
                        -deviation);
            const float rms = audio->getRMSLevel(0, 0, (int)outputRate / 2);
            // The soft layer sits a little below the loud one so that the layers meet without a jump.
            if (layer.velocity == 127)
                forteRms[note] = rms;
            else if (rms > 0.0f)
                audio->applyGain(0.8f * forteRms[note] / rms);
            fadeOut(*audio);
            peak = juce::jmax(peak, audio->getMagnitude(0, audio->getNumSamples()));
            rendered.emplace_back("piano-" + juce::String(layer.prefix) + "-" + noteName(note) + ".ogg",
                                  std::move(*audio));
        }

    // One gain for every note keeps the levels between notes and layers.
    float gain = peakTarget / peak, loudest = 0.0f;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        loudest = 0.0f;
        for (auto& [name, audio] : rendered)
        {
            juce::AudioBuffer<float> scaled(audio);
            scaled.applyGain(gain);
            files[name] = encodeOgg(scaled, name);
            loudest = juce::jmax(loudest, decodedPeak(files[name]));
        }
        std::printf("gain %.4f: loudest decoded sample %.4f\n", gain, loudest);
        if (loudest <= peakLimit)
            break;
        gain *= 0.98f * peakLimit / loudest;
    }
    if (loudest > peakLimit)
    {
        std::fprintf(stderr, "The decoded samples stay above -1 dBFS\n");
        return 1;
    }

    juce::String sfz;
    const char* eol = "\r\n";
    sfz << "// Grand piano for testing" << eol
        << "// Two dynamics of 29 notes, three keys per region, the outermost to the keyboard's ends" << eol
        << "// Rendered from the acoustic grand piano of the FluidR3 GM SoundFont" << eol
        << "// Licence: see LICENSE next to the archive" << eol << "//" << eol;
    for (const auto& layer : layers)
    {
        sfz << "<group>" << eol << "ampeg_release=1" << eol << "hivel=" << layer.high << eol
            << "lovel=" << layer.low << eol;
        // Keys go by number: the reader knows note names of octaves 2 to 7 only. The outermost regions
        // reach the ends of the keyboard, so that notes beyond the samples play the nearest one shifted.
        // Each region names its velocities too: the reader closes a region at the next "<region>" line,
        // so the last one before the next group would take that group's velocities.
        for (int note : notes)
        {
            const int low = note == notes.front() ? 0 : note - 1,
                      high = note == notes.back() ? 127 : note + 1;
            sfz << "<region>" << eol << "sample=piano-" << layer.prefix << "-" << noteName(note) << ".ogg"
                << eol << "lokey=" << low << eol << "hikey=" << high << eol << "pitch_keycenter=" << note
                << eol << "lovel=" << layer.low << eol << "hivel=" << layer.high << eol;
        }
    }
    files["grandpiano.sfz"] = juce::MemoryBlock(sfz.toRawUTF8(), sfz.getNumBytesAsUTF8());

    juce::ZipFile::Builder builder;
    // The samples are compressed already; the sample map is deflated.
    builder.addEntry(new juce::MemoryInputStream(files["grandpiano.sfz"], true), 9, "grandpiano.sfz",
                     juce::Time(2024, 0, 1, 0, 0));
    for (const auto& [name, data] : files)
        if (name != "grandpiano.sfz")
            builder.addEntry(new juce::MemoryInputStream(data, true), 0, name, juce::Time(2024, 0, 1, 0, 0));
    zipFile.deleteFile();
    juce::FileOutputStream out(zipFile);
    if (!out.openedOk() || !builder.writeToStream(out, nullptr))
    {
        std::fprintf(stderr, "Cannot write %s\n", zipFile.getFullPathName().toRawUTF8());
        return 1;
    }
    out.flush();
    std::printf("%s: %d entries, %lld bytes\n", zipFile.getFullPathName().toRawUTF8(), (int)files.size(),
                (long long)out.getPosition());
    return 0;
}
