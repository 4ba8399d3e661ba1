// The factory bank packer: base choice, stream search and dictionary rounds.
#include "bank_packer.h"

#include "core/bank_sysex/bank_decoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

namespace banktool {

namespace {

constexpr int INF = 1 << 28;
constexpr int TONE = 128;
constexpr int RUN = 32;              // longest skip or literal
constexpr size_t CANDIDATES = 8;     // nearest earlier tones tried as bases
constexpr int ROUNDS = 5;            // dictionary rounds
// Bytes a base's depth counts as when choosing it: a tone at the end of a chain
// of four can be no other tone's base, so deep bases are taken only when they
// save enough. The best of these weights is kept.
constexpr int DEPTH_COSTS[] = {0, 1, 2, 4};

// ---- dictionary -------------------------------------------------------------------

uint32_t key4(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint32_t key2(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

class Dictionary {
public:
    std::array<uint8_t, BANK_DICT_SIZE> bytes{};

    explicit Dictionary(const std::array<uint8_t, BANK_DICT_SIZE>& b) : bytes(b), two(65536, -1)
    {
        // A sequence listed twice is always written with its first code.
        for (int k = BANK_DICT2 - 1; k >= 0; --k) two[key2(&bytes[2 * k])] = (int16_t)(BANK_OP_DICT2 + k);
        for (int k = 0; k < BANK_DICT4; ++k) four.emplace_back(key4(&bytes[2 * BANK_DICT2 + 4 * k]), (uint8_t)(BANK_OP_DICT4 + k));
        std::stable_sort(four.begin(), four.end(), [](auto& a, auto& b) { return a.first < b.first; });
        four.erase(std::unique(four.begin(), four.end(), [](auto& a, auto& b) { return a.first == b.first; }), four.end());
    }

    int code2(const uint8_t* p) const { return two[key2(p)]; }

    int code4(const uint8_t* p) const
    {
        const uint32_t k = key4(p);
        auto it = std::lower_bound(four.begin(), four.end(), k, [](auto& e, uint32_t v) { return e.first < v; });
        return it != four.end() && it->first == k ? it->second : -1;
    }

private:
    std::vector<int16_t> two;
    std::vector<std::pair<uint32_t, uint8_t>> four;
};

// Dictionary codes that reproduce a tone's bytes at each position, or -1.
struct Matches {
    int16_t two[TONE];
    int16_t four[TONE];
};

Matches matchesFor(const Dictionary& dictionary, const ToneBytes& tone)
{
    Matches m;
    for (int p = 0; p < TONE; ++p) {
        m.two[p] = (int16_t)(p + 2 <= TONE ? dictionary.code2(&tone[p]) : -1);
        m.four[p] = (int16_t)(p + 4 <= TONE ? dictionary.code4(&tone[p]) : -1);
    }
    return m;
}

// ---- one stream -------------------------------------------------------------------

// What the previous operation was; it limits what may follow.
enum State { FREE, AFTER_LITERAL, AFTER_SKIP, AFTER_FULL_SKIP, STATES };
enum Kind : uint8_t { END, SKIP, LITERAL, DICT2, DICT4 };

struct Choice {
    uint8_t kind;
    uint8_t length;
};

// The shortest stream that turns `base` into `target`: cost[p][s] is the fewest
// bytes that finish the tone from position p after an operation of state s.
class StreamSearch {
public:
    int search(const ToneBytes& target, const ToneBytes& base, const Matches& m)
    {
        int equalRun[TONE + 1];
        equalRun[TONE] = 0;
        for (int p = TONE - 1; p >= 0; --p) equalRun[p] = target[p] == base[p] ? equalRun[p + 1] + 1 : 0;

        for (int s = 0; s < STATES; ++s) {
            const bool mayEnd = s == FREE || s == AFTER_LITERAL;
            cost[TONE][s] = mayEnd ? 0 : INF;
            choice[TONE][s] = {END, 0};
        }
        // The best literal from p ends at the q in p+1..p+32 with the least
        // q + cost[q][AFTER_LITERAL], the nearest on ties: a sliding minimum
        // over a queue whose front is the farthest q and holds the least value.
        int queue[TONE], head = 0, tail = 0;
        auto literalEnd = [&](int q) { return q + cost[q][AFTER_LITERAL]; };
        // Likewise for skips shorter than 32, over the run of equal bytes at p.
        int skips[TONE], skipHead = 0, skipTail = 0;
        auto skipEnd = [&](int q) { return cost[q][AFTER_SKIP]; };
        for (int p = TONE - 1; p >= 0; --p) {
            const int end = equalRun[p] == TONE - p ? 0 : INF;
            while (tail > head && literalEnd(queue[tail - 1]) >= literalEnd(p + 1)) --tail;
            queue[tail++] = p + 1;
            while (queue[head] > p + RUN) ++head;
            const int literalLength = queue[head] - p;
            const int literal = 1 + literalEnd(queue[head]) - p;
            int skip = INF, skipLength = 0;
            if (equalRun[p] == 0) {
                skipHead = skipTail = 0;
            } else {
                while (skipTail > skipHead && skipEnd(skips[skipTail - 1]) >= skipEnd(p + 1)) --skipTail;
                skips[skipTail++] = p + 1;
                while (skips[skipHead] > p + RUN - 1) ++skipHead;
                skip = 1 + skipEnd(skips[skipHead]);
                skipLength = skips[skipHead] - p;
                if (equalRun[p] >= RUN && 1 + cost[p + RUN][AFTER_FULL_SKIP] < skip)
                    skip = 1 + cost[p + RUN][AFTER_FULL_SKIP], skipLength = RUN;
            }
            const int four = m.four[p] >= 0 ? 1 + cost[p + 4][FREE] : INF;
            const int two = m.two[p] >= 0 ? 1 + cost[p + 2][FREE] : INF;

            for (int s = 0; s < STATES; ++s) {
                int best = INF;
                Choice pick{END, 0};
                auto consider = [&](bool allowed, int c, Choice what) {
                    if (allowed && c < best) best = c, pick = what;
                };
                consider(s == FREE || s == AFTER_LITERAL, end, {END, 0});
                consider(true, four, {DICT4, 4});
                consider(true, two, {DICT2, 2});
                // Runs longer than 32 are a skip of 32 and then further skips.
                consider(s != AFTER_SKIP, skip, {SKIP, (uint8_t)skipLength});
                consider(s != AFTER_LITERAL, literal, {LITERAL, (uint8_t)literalLength});
                cost[p][s] = std::min(best, INF);
                choice[p][s] = pick;
            }
        }
        return cost[0][FREE];
    }

    // The stream of the last search; call only when it found one.
    void write(const ToneBytes& target, const Matches& m, std::vector<uint8_t>& out) const
    {
        int p = 0, s = FREE;
        for (;;) {
            const Choice c = choice[p][s];
            switch (c.kind) {
            case END: return;
            case SKIP:
                out.push_back((uint8_t)(BANK_OP_SKIP + c.length - 1));
                s = c.length == RUN ? AFTER_FULL_SKIP : AFTER_SKIP;
                break;
            case LITERAL:
                out.push_back((uint8_t)(BANK_OP_LITERAL + c.length - 1));
                out.insert(out.end(), target.begin() + p, target.begin() + p + c.length);
                s = AFTER_LITERAL;
                break;
            case DICT2:
                out.push_back((uint8_t)m.two[p]);
                s = FREE;
                break;
            case DICT4:
                out.push_back((uint8_t)m.four[p]);
                s = FREE;
                break;
            }
            p += c.length;
        }
    }

private:
    int cost[TONE + 1][STATES];
    Choice choice[TONE + 1][STATES];
};

// ---- bases --------------------------------------------------------------------------

// Number of differing bytes, eight at a time.
int distance(const ToneBytes& a, const ToneBytes& b)
{
    int count = 0;
    for (int k = 0; k < TONE; k += 8) {
        uint64_t x, y;
        std::memcpy(&x, &a[k], 8);
        std::memcpy(&y, &b[k], 8);
        x ^= y;
        x |= x >> 4;
        x |= x >> 2;
        x |= x >> 1;
        count += (int)(((x & 0x0101010101010101ull) * 0x0101010101010101ull) >> 56);
    }
    return count;
}

struct Entry {
    int base = -1;                    // -1: root
    int depth = 0;                    // ancestors
    std::vector<uint8_t> stream;
};

struct Layout {
    std::vector<Entry> entries;
    size_t size = 0;                  // packed bytes
};

// Differing bytes between every tone and each earlier one: row i holds i values.
class Distances {
public:
    explicit Distances(const std::vector<ToneBytes>& tones) : rows(tones.size())
    {
        for (size_t i = 0; i < tones.size(); ++i) {
            rows[i].resize(i);
            for (size_t j = 0; j < i; ++j) rows[i][j] = (uint8_t)distance(tones[i], tones[j]);
        }
    }
    const std::vector<uint8_t>& row(size_t i) const { return rows[i]; }

private:
    std::vector<std::vector<uint8_t>> rows;
};

Layout layout(const std::vector<ToneBytes>& tones, const Distances& distances, const Dictionary& dictionary,
              int depthCost)
{
    const ToneBytes zero{};
    StreamSearch search;
    Layout out;
    out.entries.resize(tones.size());
    std::vector<std::pair<int, int>> near;    // (distance, -index)
    for (size_t i = 0; i < tones.size(); ++i) {
        const Matches m = matchesFor(dictionary, tones[i]);
        near.clear();
        const std::vector<uint8_t>& row = distances.row(i);
        for (size_t j = 0; j < i; ++j)
            if (out.entries[j].depth < BANK_CHAIN - 1) near.emplace_back(row[j], -(int)j);
        const size_t tried = std::min(near.size(), CANDIDATES);
        std::partial_sort(near.begin(), near.begin() + tried, near.end());

        int bestCost = search.search(tones[i], zero, m), bestBase = -1, bestDepth = 0;
        int bestScore = bestCost;
        for (size_t k = 0; k < tried; ++k) {
            const int j = -near[k].second;
            const int depth = out.entries[j].depth + 1;
            const int c = search.search(tones[i], tones[j], m);
            const int score = c + depthCost * depth;
            if (c < INF && (score < bestScore || (score == bestScore && depth < bestDepth)))
                bestScore = score, bestCost = c, bestBase = j, bestDepth = depth;
        }
        if (bestCost >= INF)
            throw std::runtime_error("tone " + std::to_string(i) + " cannot be packed: a run of more than 32 "
                                     "changed bytes has no dictionary sequence to break it");
        Entry& e = out.entries[i];
        e.base = bestBase;
        e.depth = bestDepth;
        search.search(tones[i], bestBase < 0 ? zero : tones[bestBase], m);
        search.write(tones[i], m, e.stream);
        out.size += 2 + e.stream.size();
    }
    return out;
}

// ---- dictionary rounds -----------------------------------------------------------------

// Bytes a literal (or a dictionary code) writes, scored by what a dictionary
// sequence there would save: a 4-byte sequence inside a literal saves 2 to 4
// bytes, a 2-byte one 0 to 2, depending on whether it splits the literal.
struct Scores {
    std::map<uint32_t, long> four;
    std::map<uint32_t, long> two;

    void written(const uint8_t* bytes, int length)
    {
        for (int o = 0; o + 4 <= length; ++o) four[key4(bytes + o)] += 4 - (o > 0) - (o + 4 < length);
        for (int o = 0; o + 2 <= length; ++o) {
            const int saving = 2 - (o > 0) - (o + 2 < length);
            if (saving > 0) two[key2(bytes + o)] += saving;
        }
    }
};

template <typename Key>
std::vector<Key> best(const std::map<Key, long>& scores, size_t count)
{
    std::vector<std::pair<long, Key>> ranked;
    for (const auto& [key, score] : scores) ranked.emplace_back(-score, key);
    std::sort(ranked.begin(), ranked.end());
    std::vector<Key> keys;
    for (size_t k = 0; k < ranked.size() && k < count; ++k) keys.push_back(ranked[k].second);
    return keys;
}

std::array<uint8_t, BANK_DICT_SIZE> dictionaryFrom(const Scores& scores)
{
    std::array<uint8_t, BANK_DICT_SIZE> bytes{};
    const auto two = best(scores.two, BANK_DICT2);
    for (size_t k = 0; k < two.size(); ++k)
        for (int b = 0; b < 2; ++b) bytes[2 * k + b] = (uint8_t)(two[k] >> (8 * b));
    const auto four = best(scores.four, BANK_DICT4);
    for (size_t k = 0; k < four.size(); ++k)
        for (int b = 0; b < 4; ++b) bytes[2 * BANK_DICT2 + 4 * k + b] = (uint8_t)(four[k] >> (8 * b));
    return bytes;
}

// First guess: what each tone changes against the tone before it.
std::array<uint8_t, BANK_DICT_SIZE> seedDictionary(const std::vector<ToneBytes>& tones)
{
    Scores scores;
    const ToneBytes zero{};
    for (size_t i = 0; i < tones.size(); ++i) {
        const ToneBytes& t = tones[i];
        const ToneBytes& before = i ? tones[i - 1] : zero;
        for (int p = 0; p < TONE;) {
            if (t[p] == before[p]) {
                ++p;
                continue;
            }
            int q = p;
            while (q < TONE && q - p < RUN && t[q] != before[q]) ++q;
            scores.written(&t[p], q - p);
            p = q;
        }
    }
    return dictionaryFrom(scores);
}

// Next guess: the sequences the last layout's literals wrote, and the ones it
// already took from the dictionary.
std::array<uint8_t, BANK_DICT_SIZE> refineDictionary(const Layout& layout, const Dictionary& dictionary)
{
    Scores scores;
    for (const Entry& e : layout.entries) {
        const std::vector<uint8_t>& s = e.stream;
        for (size_t k = 0; k < s.size();) {
            const uint8_t code = s[k++];
            if (code < BANK_OP_LITERAL) continue;
            if (code < BANK_OP_DICT2) {
                const int n = code - (BANK_OP_LITERAL - 1);
                scores.written(&s[k], n);
                k += n;
            } else if (code < BANK_OP_DICT4) {
                scores.two[key2(&dictionary.bytes[2 * (code - BANK_OP_DICT2)])] += 1;
            } else {
                scores.four[key4(&dictionary.bytes[2 * BANK_DICT2 + 4 * (code - BANK_OP_DICT4)])] += 3;
            }
        }
    }
    return dictionaryFrom(scores);
}

} // namespace

PackedBank packBank(const std::vector<ToneBytes>& tones)
{
    if (tones.size() >= BANK_ROOT) throw std::runtime_error("too many tones for 16-bit base indexes");
    // The depth weight is chosen with the first dictionary, then the dictionary
    // is refined for that weight.
    const Distances distances(tones);
    Dictionary dictionary(seedDictionary(tones));
    Layout bestLayout;
    int depthCost = 0;
    for (int weight : DEPTH_COSTS) {
        Layout candidate = layout(tones, distances, dictionary, weight);
        if (weight == DEPTH_COSTS[0] || candidate.size < bestLayout.size) bestLayout = std::move(candidate), depthCost = weight;
    }
    std::array<uint8_t, BANK_DICT_SIZE> bestDictionary = dictionary.bytes;
    for (int round = 1; round < ROUNDS; ++round) {
        Dictionary next(refineDictionary(bestLayout, Dictionary(bestDictionary)));
        Layout candidate;
        try {
            candidate = layout(tones, distances, next, depthCost);
        } catch (const std::runtime_error&) {
            break;     // this dictionary lost a sequence some tone needs; keep the last good one
        }
        if (candidate.size >= bestLayout.size) break;
        bestLayout = std::move(candidate);
        bestDictionary = next.bytes;
    }

    PackedBank bank;
    bank.dictionary = bestDictionary;
    for (const Entry& e : bestLayout.entries) {
        const uint16_t base = e.base < 0 ? (uint16_t)BANK_ROOT : (uint16_t)e.base;
        bank.packed.push_back((uint8_t)(base & 0xFF));
        bank.packed.push_back((uint8_t)(base >> 8));
        bank.packed.insert(bank.packed.end(), e.stream.begin(), e.stream.end());
        bank.offsets.push_back((uint32_t)bank.packed.size());
    }
    return bank;
}

std::optional<std::vector<uint8_t>> packStream(const ToneBytes& target, const ToneBytes& base,
                                               const std::array<uint8_t, 640>& dictionary)
{
    const Dictionary d(dictionary);
    const Matches m = matchesFor(d, target);
    StreamSearch search;
    if (search.search(target, base, m) >= INF) return std::nullopt;
    std::vector<uint8_t> stream;
    search.write(target, m, stream);
    return stream;
}

PackStats packStats(const PackedBank& bank)
{
    PackStats stats;
    const size_t count = bank.offsets.size() - 1;
    stats.total = bank.packed.size();
    stats.smallest = count ? SIZE_MAX : 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t size = bank.offsets[i + 1] - bank.offsets[i];
        stats.smallest = std::min(stats.smallest, size);
        stats.largest = std::max(stats.largest, size);
        size_t length = 1;
        for (size_t link = i;; ++length) {
            const uint32_t base = bank.packed[bank.offsets[link]] | bank.packed[bank.offsets[link] + 1] << 8;
            if (base == BANK_ROOT || length > 4) break;
            link = base;
        }
        if (length == 1) stats.roots += 1;
        stats.chains[std::min<size_t>(length, 4)] += 1;
    }
    return stats;
}

} // namespace banktool
