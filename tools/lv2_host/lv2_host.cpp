/*
 * Loads one LV2 plug-in from a bundle through lilv and drives it offline, block by block, from a
 * MIDI script to stereo sample buffers. Construction finds the plug-in, checks its required
 * features, reads its ports, builds the feature list and instantiates, in that order, since each
 * step uses what the earlier ones left in World. Playing then repeats one cycle per block: write
 * the atom inputs, run, deliver worker replies, collect announced parameter values, copy the audio
 * out. Parameter changes wait in a queue for the next block, while state and presets write control
 * ports directly. One URI table serves host and plug-in, so the integers agree on both sides.
 */
#include "tools/lv2_host/lv2_host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <deque>
#include <map>
#include <unordered_map>

namespace zandrimo::test {

namespace {

// Room for each atom port; raised to the port's rsz:minimumSize when that is larger.
constexpr uint32_t defaultAtomCapacity = 8192;

// URIs to integers and back, as urid:map and urid:unmap hand them out. The
// deque keeps every string where it is, so unmap can return its text.
class Urids {
public:
    Urids()
    {
        // The handles point at this object, which is why copying is deleted: a copy would hand out
        // the address of the original. The lambdas capture nothing, so they convert to the plain
        // function pointers the C structs need.
        map.handle = this;
        map.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*>(h)->id(uri); };
        unmap.handle = this;
        unmap.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<Urids*>(h)->uri(urid); };
    }
    Urids(const Urids&) = delete;

    // Returns the integer already given to a URI, or adds the URI and returns the new table size.
    // The first URI therefore gets 1 and sits at uris[0]. 0 is never handed out, as LV2 reserves
    // it for "no URID".
    LV2_URID id(const char* uri)
    {
        const auto found = ids.find(uri);
        if (found != ids.end()) return found->second;
        uris.emplace_back(uri);
        return ids[uris.back()] = static_cast<LV2_URID>(uris.size());
    }
    // Undoes the offset of one made by id(): URID 3 reads uris[2]. Zero and numbers not yet given
    // out yield null.
    const char* uri(LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }

    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};

private:
    std::deque<std::string> uris;
    std::unordered_map<std::string, LV2_URID> ids;
};

enum class PortKind { audioIn, audioOut, controlIn, controlOut, atomIn, atomOut, cv, unused };

// One plug-in port together with the memory the plug-in is connected to. The kind decides which
// storage is in use: value for control ports, samples for audio and CV, atoms for atom ports.
struct Port {
    PortKind kind = PortKind::unused;
    std::string symbol;
    float value = 0.0f;
    std::vector<float> samples;     // audio and CV
    // Counted in 8-byte words, not bytes; the element type is what gives the buffer the alignment
    // atoms need.
    std::vector<uint64_t> atoms;    // 8-byte aligned atom sequence
    bool midi = false;              // atom input that takes MIDI events
    bool control = false;           // atom input designated lv2:control
};

// Reads a number from a node that may be null. Integers are accepted as well as floats, because
// Turtle data may write a bound as 1 instead of 1.0; other node types give the fallback.
float asFloat(const LilvNode* node, float otherwise)
{
    return node != nullptr && (lilv_node_is_float(node) || lilv_node_is_int(node)) ? lilv_node_as_float(node) : otherwise;
}

// Owns a lilv node for the length of a scope.
struct Node {
    LilvNode* node;
    explicit Node(LilvNode* n) : node(n) {}
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    // Lets a Node be passed straight to lilv calls that take a const node. It lends the pointer,
    // so the callee must not free it.
    operator const LilvNode*() const { return node; }
};

} // namespace

// Holds the state behind Lv2Host. The plug-in keeps raw pointers into this object (port buffers,
// option values, feature data, the worker handle), so it must stay at one address as long as the
// instance lives.
struct Lv2Host::World {
    Urids urids;
    LilvWorld* lilv = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    // Indexed by the plug-in's own port numbers. The vector must not be resized after
    // instantiate(), since control ports are connected to the value inside each element.
    std::vector<Port> ports;
    // Parameter changes in the order they were made, held until prepareAtoms() writes them into
    // the next block and empties the list.
    std::vector<std::pair<LV2_URID, float>> pendingSets;
    // Latest value heard for each property. A later message overwrites an earlier one, and values
    // gather over blocks and play() calls until they are taken.
    std::map<LV2_URID, float> announced;
    double sampleRate;
    int maxBlock;
    int latencyPort = -1;
    // One capacity shared by all atom ports: the largest minimum size that a port asks for, but no
    // less than the default.
    uint32_t atomCapacity = defaultAtomCapacity;

    // The option entries point at these fields rather than copying them, so they have to live as
    // long as the instance.
    int32_t minBlockOption = 1;
    int32_t maxBlockOption;
    int32_t sequenceSizeOption = 0;
    float sampleRateOption;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, nullptr};
    LV2_Feature unmapFeature{LV2_URID__unmap, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // Work a plug-in schedules is done at once, in the middle of its run; the
    // replies reach it after the run.
    LV2_Worker_Schedule workerSchedule{this, scheduleWork};
    LV2_Feature workerFeature{LV2_WORKER__schedule, nullptr};
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<std::vector<uint8_t>> replies;
    std::vector<const LV2_Feature*> features;

    // Mapped once in the constructor, so atom types can be compared as integers during a run. They
    // come from the same table the plug-in maps through, which is what makes the comparison valid.
    LV2_URID atomChunk, atomSequence, atomObject, atomBlank, atomFloat, atomDouble, atomInt, atomUrid, midiEvent, patchSet, patchProperty, patchValue;

    World(double rate, int block)
        : sampleRate(rate), maxBlock(block), maxBlockOption(block), sampleRateOption(static_cast<float>(rate))
    {
        auto& u = urids;
        atomChunk = u.id(LV2_ATOM__Chunk);
        atomSequence = u.id(LV2_ATOM__Sequence);
        atomObject = u.id(LV2_ATOM__Object);
        atomBlank = u.id(LV2_ATOM__Blank);
        atomFloat = u.id(LV2_ATOM__Float);
        atomDouble = u.id(LV2_ATOM__Double);
        atomInt = u.id(LV2_ATOM__Int);
        atomUrid = u.id(LV2_ATOM__URID);
        midiEvent = u.id(LV2_MIDI__MidiEvent);
        patchSet = u.id(LV2_PATCH__Set);
        patchProperty = u.id(LV2_PATCH__property);
        patchValue = u.id(LV2_PATCH__value);
        lilv = lilv_world_new();
    }

    ~World()
    {
        // The instance goes before the lilv world it was made from, and is deactivated before it
        // is freed. It is still null if a construction step threw before instantiation succeeded.
        if (instance != nullptr) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(lilv);
    }

    // The caller owns the returned node; most uses wrap it in Node at once.
    LilvNode* uri(const char* text) const { return lilv_new_uri(lilv, text); }

    void findPlugin(const std::string& bundlePath, const std::string& pluginUri)
    {
        // lilv expects a bundle URI to end in a slash, so "/tmp/a.lv2" becomes "/tmp/a.lv2/". An
        // empty path is left alone.
        const std::string dir = bundlePath.empty() || bundlePath.back() == '/' ? bundlePath : bundlePath + "/";
        const Node bundle(lilv_new_file_uri(lilv, nullptr, dir.c_str()));
        lilv_world_load_bundle(lilv, bundle);
        const Node wanted(uri(pluginUri.c_str()));
        // The plug-in belongs to the lilv world and is not freed separately.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilv), wanted);
        if (plugin == nullptr) throw Lv2Error("no plug-in <" + pluginUri + "> in " + bundlePath);
    }

    void checkFeatures() const
    {
        // Has to list the same URIs as the features array built in offerFeatures(): an entry only
        // here would let a plug-in through that then does not receive the feature.
        const std::vector<std::string> offered = {LV2_URID__map, LV2_URID__unmap, LV2_OPTIONS__options,
                                                  LV2_BUF_SIZE__boundedBlockLength, LV2_WORKER__schedule};
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        std::string missing;
        LILV_FOREACH (nodes, i, required) {
            const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
            // Gathers the missing features instead of stopping at the first, so one error names
            // them all.
            if (std::find(offered.begin(), offered.end(), feature) == offered.end()) missing += " " + feature;
        }
        lilv_nodes_free(required);
        if (!missing.empty()) throw Lv2Error("the plug-in requires features this host lacks:" + missing);
    }

    void describePorts()
    {
        const Node input(uri(LV2_CORE__InputPort)), output(uri(LV2_CORE__OutputPort));
        const Node audio(uri(LV2_CORE__AudioPort)), control(uri(LV2_CORE__ControlPort)), cv(uri(LV2_CORE__CVPort));
        const Node atom(uri(LV2_ATOM__AtomPort)), midi(uri(LV2_MIDI__MidiEvent)), optional(uri(LV2_CORE__connectionOptional));
        const Node designation(uri(LV2_CORE__designation)), controlDesignation(uri(LV2_CORE__control));
        const Node minimumSize(uri(LV2_RESIZE_PORT__minimumSize));

        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        ports.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const LilvPort* p = lilv_plugin_get_port_by_index(plugin, i);
            Port& port = ports[i];
            port.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, p));
            const bool in = lilv_port_is_a(plugin, p, input);
            // The first matching class decides the kind. A port of no known class is accepted only
            // if its connection is optional; it then stays unused and is connected to null.
            if (lilv_port_is_a(plugin, p, audio)) {
                port.kind = in ? PortKind::audioIn : PortKind::audioOut;
            } else if (lilv_port_is_a(plugin, p, control)) {
                port.kind = in ? PortKind::controlIn : PortKind::controlOut;
                LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
                lilv_port_get_range(plugin, p, &def, &min, &max);
                // The starting value is the default, else the minimum, else 0. A port with minimum
                // 20 and no default starts at 20.
                port.value = asFloat(def, asFloat(min, 0.0f));
                lilv_node_free(def);
                lilv_node_free(min);
                lilv_node_free(max);
            } else if (lilv_port_is_a(plugin, p, cv)) {
                // CV inputs and outputs share one kind, since both just get a sample buffer.
                port.kind = PortKind::cv;
            } else if (lilv_port_is_a(plugin, p, atom)) {
                port.kind = in ? PortKind::atomIn : PortKind::atomOut;
                port.midi = in && lilv_port_supports_event(plugin, p, midi);
                if (LilvNodes* d = lilv_port_get_value(plugin, p, designation)) {
                    port.control = lilv_nodes_contains(d, controlDesignation);
                    lilv_nodes_free(d);
                }
                if (LilvNodes* size = lilv_port_get_value(plugin, p, minimumSize)) {
                    // Raises the shared capacity and never lowers it: minimum sizes of 4096 and
                    // 32768 on two ports leave 32768 for both. This must be settled before
                    // offerFeatures() publishes it and instantiate() allocates with it.
                    atomCapacity = std::max(atomCapacity, static_cast<uint32_t>(asFloat(lilv_nodes_get_first(size), 0.0f)));
                    lilv_nodes_free(size);
                }
            } else if (!lilv_port_has_property(plugin, p, optional)) {
                throw Lv2Error("port \"" + port.symbol + "\" has a type this host does not know");
            }
        }
        if (lilv_plugin_has_latency(plugin)) latencyPort = static_cast<int>(lilv_plugin_get_latency_port_index(plugin));
    }

    void offerFeatures()
    {
        // Copied here because describePorts() may have raised the capacity; the option tells the
        // plug-in the buffer size it will really get.
        sequenceSizeOption = static_cast<int32_t>(atomCapacity);
        const auto option = [&](const char* key, LV2_URID type, const void* value) {
            static_assert(sizeof(int32_t) == sizeof(float));   // atom:Int and atom:Float bodies
            options.push_back({LV2_OPTIONS_INSTANCE, 0, urids.id(key), sizeof(int32_t), type, value});
        };
        option(LV2_BUF_SIZE__minBlockLength, atomInt, &minBlockOption);
        option(LV2_BUF_SIZE__maxBlockLength, atomInt, &maxBlockOption);
        option(LV2_BUF_SIZE__nominalBlockLength, atomInt, &maxBlockOption);
        option(LV2_BUF_SIZE__sequenceSize, atomInt, &sequenceSizeOption);
        option(LV2_PARAMETERS__sampleRate, atomFloat, &sampleRateOption);
        // A zero key with a null value ends the option array.
        options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});

        mapFeature.data = &urids.map;
        unmapFeature.data = &urids.unmap;
        // Taken after the last push_back, since growth of the vector would move the array and
        // leave this pointer dangling.
        optionsFeature.data = options.data();
        workerFeature.data = &workerSchedule;
        features = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &workerFeature, nullptr};
    }

    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
    {
        auto* world = static_cast<World*>(handle);
        // The worker interface is looked up only after instantiation, so work scheduled while the
        // plug-in is still being instantiated is refused with this error too.
        if (world->worker == nullptr || world->worker->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
        const auto reply = [](LV2_Worker_Respond_Handle to, uint32_t length, const void* bytes) {
            const auto* from = static_cast<const uint8_t*>(bytes);
            // Copies the bytes, because the reply is handed over after the run, when the plug-in's
            // own buffer may be gone.
            static_cast<World*>(to)->replies.emplace_back(from, from + length);
            return LV2_WORKER_SUCCESS;
        };
        return world->worker->work(lilv_instance_get_handle(world->instance), reply, world, size, data);
    }

    // After each run: the replies to the work done during it, then the end of the run.
    void deliverReplies()
    {
        if (worker == nullptr) return;
        std::vector<std::vector<uint8_t>> pending;
        // Takes the queue away before walking it. If a response schedules more work, its replies
        // land in the now empty queue without disturbing this loop, and are delivered after the
        // next run.
        pending.swap(replies);
        LV2_Handle handle = lilv_instance_get_handle(instance);
        for (const auto& r : pending)
            if (worker->work_response != nullptr) worker->work_response(handle, static_cast<uint32_t>(r.size()), r.data());
        if (worker->end_run != nullptr) worker->end_run(handle);
    }

    void instantiate()
    {
        // Creates the instance, then gives each port its memory, then activates it, so that the
        // ports are connected before the first run.
        instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
        if (instance == nullptr) throw Lv2Error("the plug-in refused to instantiate");
        worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        for (uint32_t i = 0; i < ports.size(); ++i) {
            Port& port = ports[i];
            void* data = nullptr;
            switch (port.kind) {
            case PortKind::audioIn:
            case PortKind::audioOut:
            case PortKind::cv:
                // Sized for the largest block, so play() can run shorter ones without
                // reconnecting. Nothing in the host writes to audio inputs or CV buffers later, so
                // inputs carry the silence set here.
                port.samples.assign(static_cast<size_t>(maxBlock), 0.0f);
                data = port.samples.data();
                break;
            case PortKind::controlIn:
            case PortKind::controlOut:
                data = &port.value;
                break;
            case PortKind::atomIn:
            case PortKind::atomOut:
                // Rounds up to whole 8-byte words: 8192 bytes take 1024 words, 8193 take 1025.
                port.atoms.assign((atomCapacity + 7) / 8, 0);
                data = port.atoms.data();
                break;
            case PortKind::unused:
                break;
            }
            lilv_instance_connect_port(instance, i, data);
        }
        lilv_instance_activate(instance);
    }

    // Which atom input takes MIDI, and which takes patch messages.
    const Port* midiPort() const
    {
        for (const Port& p : ports)
            if (p.kind == PortKind::atomIn && p.midi) return &p;
        return nullptr;
    }
    // Prefers the first atom input designated as the control port and falls back to the MIDI
    // input, so one port may carry both kinds of message. Null means there is no suitable input.
    const Port* patchPort() const
    {
        for (const Port& p : ports)
            if (p.kind == PortKind::atomIn && p.control) return &p;
        return midiPort();
    }

    // Fills every atom input with this block's events and resets every atom
    // output to its full capacity.
    void prepareAtoms(const std::vector<const MidiEvent*>& events, long start)
    {
        const Port* midiIn = midiPort();
        const Port* patchIn = patchPort();
        for (Port& port : ports) {
            if (port.kind == PortKind::atomOut) {
                auto* seq = reinterpret_cast<LV2_Atom*>(port.atoms.data());
                seq->type = atomChunk;
                // An atom's size leaves out its own header, so a capacity of 8192 is announced as
                // 8184. The plug-in reads this as the room it has and then overwrites the header
                // with its sequence, so the reset is needed before each run.
                seq->size = atomCapacity - static_cast<uint32_t>(sizeof(LV2_Atom));
                continue;
            }
            if (port.kind != PortKind::atomIn) continue;

            LV2_Atom_Forge forge;
            lv2_atom_forge_init(&forge, &urids.map);
            lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(port.atoms.data()), atomCapacity);
            LV2_Atom_Forge_Frame sequence;
            // Written even when there is nothing to send, so the port holds a valid empty sequence
            // instead of the previous block's events.
            lv2_atom_forge_sequence_head(&forge, &sequence, 0);
            if (&port == patchIn) {
                for (const auto& [property, value] : pendingSets) {
                    LV2_Atom_Forge_Frame object;
                    // Parameter changes are stamped with frame 0 and written before the MIDI
                    // events, which keeps the sequence in time order when both go to the same
                    // port.
                    lv2_atom_forge_frame_time(&forge, 0);
                    lv2_atom_forge_object(&forge, &object, 0, patchSet);
                    lv2_atom_forge_key(&forge, patchProperty);
                    lv2_atom_forge_urid(&forge, property);
                    lv2_atom_forge_key(&forge, patchValue);
                    lv2_atom_forge_float(&forge, value);
                    // Closes the object before the next event; otherwise what follows would be
                    // counted into this object's size.
                    lv2_atom_forge_pop(&forge, &object);
                }
            }
            if (&port == midiIn) {
                for (const MidiEvent* e : events) {
                    // Event times are relative to the block: a script event at frame 700 in a
                    // block starting at 512 is written as 188.
                    lv2_atom_forge_frame_time(&forge, e->frame - start);
                    lv2_atom_forge_atom(&forge, static_cast<uint32_t>(e->bytes.size()), midiEvent);
                    // Pads the event to 8 bytes as well as copying it, so the next one starts
                    // aligned. A three-byte note message still records a size of 3.
                    lv2_atom_forge_write(&forge, e->bytes.data(), static_cast<uint32_t>(e->bytes.size()));
                }
            }
            lv2_atom_forge_pop(&forge, &sequence);
        }
        pendingSets.clear();
    }

    // The patch:Set messages with a float value in every atom output.
    void hearAnnouncements()
    {
        for (const Port& port : ports) {
            if (port.kind != PortKind::atomOut) continue;
            const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*>(port.atoms.data());
            // The type is still the chunk set by prepareAtoms() if the plug-in wrote no sequence,
            // and there is then nothing to read.
            if (seq->atom.type != atomSequence) continue;
            LV2_ATOM_SEQUENCE_FOREACH (seq, event) {
                const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
                // Accepts the older blank object type beside the current one. The object's own
                // type marks it as a patch:Set; other events are passed over.
                if ((object->atom.type != atomObject && object->atom.type != atomBlank) || object->body.otype != patchSet) continue;
                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get(object, patchProperty, &property, patchValue, &value, 0);
                // The getter leaves a pointer null when its key is absent, so both are tested
                // before use. Values of other types, such as integers, are not recorded.
                if (property != nullptr && property->type == atomUrid && value != nullptr && value->type == atomFloat)
                    announced[reinterpret_cast<const LV2_Atom_URID*>(property)->body] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
            }
        }
    }

    // Finds a control input by symbol for the state callbacks. Outputs are left out, so neither
    // saving nor restoring touches values the plug-in itself reports.
    Port* controlInput(const char* symbol)
    {
        for (Port& p : ports)
            if (p.kind == PortKind::controlIn && p.symbol == symbol) return &p;
        return nullptr;
    }
};

// A failing step throws Lv2Error. The world member is already built by then, so its destructor
// still releases what was acquired.
Lv2Host::Lv2Host(const std::string& bundlePath, const std::string& pluginUri, double sampleRate, int maxBlock)
    : world(std::make_unique<World>(sampleRate, maxBlock))
{
    world->findPlugin(bundlePath, pluginUri);
    world->checkFeatures();
    world->describePorts();
    world->offerFeatures();
    world->instantiate();
}

Lv2Host::~Lv2Host() = default;

std::string Lv2Host::name() const
{
    LilvNode* n = lilv_plugin_get_name(world->plugin);
    std::string text = n != nullptr ? lilv_node_as_string(n) : "";
    lilv_node_free(n);
    return text;
}

int Lv2Host::audioInputs() const
{
    return static_cast<int>(std::count_if(world->ports.begin(), world->ports.end(), [](const Port& p) { return p.kind == PortKind::audioIn; }));
}

// Counts every audio output, though play() copies at most the first two.
int Lv2Host::audioOutputs() const
{
    return static_cast<int>(std::count_if(world->ports.begin(), world->ports.end(), [](const Port& p) { return p.kind == PortKind::audioOut; }));
}

// Lists the properties the plug-in declares as patch:writable, with their details read from the
// loaded RDF data. A missing label stays empty, and a missing or non-numeric bound or default
// becomes 0.
std::vector<Lv2Parameter> Lv2Host::parameters() const
{
    LilvWorld* w = world->lilv;
    const Node writable(world->uri(LV2_PATCH__writable));
    const Node label(world->uri(LILV_NS_RDFS "label"));
    const Node minimum(world->uri(LV2_CORE__minimum)), maximum(world->uri(LV2_CORE__maximum)), fallback(world->uri(LV2_CORE__default));

    const auto number = [w](const LilvNode* subject, const LilvNode* predicate) {
        LilvNode* value = lilv_world_get(w, subject, predicate, nullptr);
        const float f = asFloat(value, 0.0f);
        lilv_node_free(value);
        return f;
    };

    std::vector<Lv2Parameter> result;
    LilvNodes* nodes = lilv_plugin_get_value(world->plugin, writable);
    LILV_FOREACH (nodes, i, nodes) {
        const LilvNode* p = lilv_nodes_get(nodes, i);
        Lv2Parameter parameter;
        parameter.uri = lilv_node_as_uri(p);
        if (LilvNode* text = lilv_world_get(w, p, label, nullptr)) {
            parameter.label = lilv_node_as_string(text);
            lilv_node_free(text);
        }
        parameter.minimum = number(p, minimum);
        parameter.maximum = number(p, maximum);
        parameter.fallback = number(p, fallback);
        result.push_back(parameter);
    }
    lilv_nodes_free(nodes);
    return result;
}

float Lv2Host::latency() const
{
    // The plug-in writes its latency to this control output during a run, so before the first
    // play() it is just the port's starting value. -1 means the plug-in reports no latency.
    return world->latencyPort >= 0 ? world->ports[static_cast<size_t>(world->latencyPort)].value : -1.0f;
}

// Queues the change; the plug-in sees it at the start of the next block played. Several changes to
// one property are all sent, in order. The value is not limited to the declared range.
void Lv2Host::setParameter(const std::string& uri, float value)
{
    world->pendingSets.emplace_back(world->urids.id(uri.c_str()), value);
}

// Frame numbers count from 0 in each call, but the instance is not reset in between, so sounding
// notes and parameter values carry over from one call to the next.
Stereo Lv2Host::play(const MidiScript& script, long frames, int blockSize)
{
    if (blockSize < 1 || blockSize > world->maxBlock) throw Lv2Error("block size outside 1 ... maxBlock");
    std::vector<const MidiEvent*> ordered;
    // Events outside 0 ... frames - 1 are dropped. The list holds pointers into the script, which
    // has to stay unchanged during the call.
    for (const MidiEvent& e : script)
        if (e.frame >= 0 && e.frame < frames) ordered.push_back(&e);
    // Stable, so events on the same frame keep their script order; a note-off written before a
    // note-on must stay before it.
    std::stable_sort(ordered.begin(), ordered.end(), [](const MidiEvent* a, const MidiEvent* b) { return a->frame < b->frame; });

    if (!ordered.empty() && world->midiPort() == nullptr) throw Lv2Error("the plug-in has no MIDI input");

    std::vector<const Port*> outputs;
    for (const Port& p : world->ports)
        if (p.kind == PortKind::audioOut) outputs.push_back(&p);
    if (outputs.empty()) throw Lv2Error("the plug-in has no audio output");
    const Port* left = outputs[0];
    // A mono plug-in gets its single output copied to both sides.
    const Port* right = outputs.size() > 1 ? outputs[1] : outputs[0];

    Stereo out;
    out.left.resize(static_cast<size_t>(frames));
    out.right.resize(static_cast<size_t>(frames));
    auto next = ordered.begin();
    for (long start = 0; start < frames; start += blockSize) {
        // The last block takes what is left: 1000 frames in blocks of 512 run as 512 and 488.
        const long n = std::min<long>(blockSize, frames - start);
        // The list is sorted, so the events from next up to the first one past the block belong to
        // this block. With blocks of 512, an event at frame 512 falls in the second block at
        // offset 0.
        const auto end = std::find_if(next, ordered.end(), [&](const MidiEvent* e) { return e->frame >= start + n; });
        world->prepareAtoms({next, end}, start);
        next = end;
        lilv_instance_run(world->instance, static_cast<uint32_t>(n));
        world->deliverReplies();
        world->hearAnnouncements();
        // Copied before the next run, which reuses the same buffers.
        std::copy_n(left->samples.begin(), n, out.left.begin() + start);
        std::copy_n(right->samples.begin(), n, out.right.begin() + start);
    }
    return out;
}

namespace {

// Callback by which lilv reads control inputs while saving. It returns a pointer to the live port
// value, or null with size and type 0 for an unknown symbol.
const void* portValue(const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    auto* world = static_cast<Lv2Host::World*>(user);
    Port* port = world->controlInput(symbol);
    if (port == nullptr) {
        *size = *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = world->atomFloat;
    return &port->value;
}

// Callback by which lilv writes saved values back. Doubles and integers are converted, so an
// integer 3 becomes 3.0; other types, mismatched sizes and unknown symbols leave the ports as they
// are.
void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto* world = static_cast<Lv2Host::World*>(user);
    Port* port = world->controlInput(symbol);
    if (port == nullptr) return;
    if (type == world->atomFloat && size == sizeof(float)) port->value = *static_cast<const float*>(value);
    else if (type == world->atomDouble && size == sizeof(double)) port->value = static_cast<float>(*static_cast<const double*>(value));
    else if (type == world->atomInt && size == sizeof(int32_t)) port->value = static_cast<float>(*static_cast<const int32_t*>(value));
}

} // namespace

// Captures the control inputs through portValue() and the plug-in's own stored properties, then
// writes both as Turtle text that restoreState() can read.
std::string Lv2Host::saveState()
{
    World& w = *world;
    LilvState* state = lilv_state_new_from_instance(w.plugin, w.instance, &w.urids.map, nullptr, nullptr, nullptr, nullptr,
                                                    portValue, &w, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features.data());
    if (state == nullptr) throw Lv2Error("the plug-in's state could not be taken");
    char* text = lilv_state_to_string(w.lilv, &w.urids.map, &w.urids.unmap, state, "urn:zandrimo:host-state", nullptr);
    lilv_state_free(state);
    if (text == nullptr) throw Lv2Error("the plug-in's state could not be written as text");
    std::string turtle = text;
    // The text was allocated by lilv and must be released with its own function, after the copy
    // into the string.
    lilv_free(text);
    return turtle;
}

// Puts control values straight into the connected ports through setPortValue(), while the plug-in
// restores its own properties from the same state. Port changes take effect at the next run.
void Lv2Host::restoreState(const std::string& turtle)
{
    World& w = *world;
    LilvState* state = lilv_state_new_from_string(w.lilv, &w.urids.map, turtle.c_str());
    if (state == nullptr) throw Lv2Error("the state text could not be read");
    lilv_state_restore(state, w.instance, setPortValue, &w, 0, w.features.data());
    lilv_state_free(state);
}

// Hands over the values heard since the last call and forgets them, so a second call without a
// play() in between returns an empty map.
std::map<std::string, float> Lv2Host::takeAnnounced()
{
    std::map<std::string, float> result;
    for (const auto& [urid, value] : world->announced) result[world->urids.uri(urid)] = value;
    world->announced.clear();
    return result;
}

std::vector<Lv2Preset> Lv2Host::presets() const
{
    LilvWorld* w = world->lilv;
    const Node presetClass(world->uri(LV2_PRESETS__Preset)), bank(world->uri(LV2_PRESETS__bank));
    const Node label(world->uri(LILV_NS_RDFS "label")), comment(world->uri(LILV_NS_RDFS "comment"));
    const auto text = [w](const LilvNode* subject, const LilvNode* predicate) {
        // Accepts a null subject, so a preset that belongs to no bank simply gets an empty bank
        // name.
        LilvNode* value = subject != nullptr ? lilv_world_get(w, subject, predicate, nullptr) : nullptr;
        std::string result = value != nullptr ? lilv_node_as_string(value) : "";
        lilv_node_free(value);
        return result;
    };

    std::vector<Lv2Preset> result;
    LilvNodes* nodes = lilv_plugin_get_related(world->plugin, presetClass);
    LILV_FOREACH (nodes, i, nodes) {
        const LilvNode* p = lilv_nodes_get(nodes, i);
        // A preset's label and comment usually sit in a file of their own that the manifest only
        // refers to; loading it first makes them visible to the queries below.
        lilv_world_load_resource(w, p);
        LilvNode* inBank = lilv_world_get(w, p, bank, nullptr);
        result.push_back({lilv_node_as_uri(p), text(p, label), text(inBank, label), text(p, comment)});
        lilv_node_free(inBank);
    }
    lilv_nodes_free(nodes);
    return result;
}

void Lv2Host::loadPreset(const std::string& uri)
{
    World& w = *world;
    const Node preset(w.uri(uri.c_str()));
    // Loads the preset's data here too, so presets() need not have been called first.
    lilv_world_load_resource(w.lilv, preset);
    LilvState* state = lilv_state_new_from_world(w.lilv, &w.urids.map, preset);
    if (state == nullptr) throw Lv2Error("no preset <" + uri + ">");
    lilv_state_restore(state, w.instance, setPortValue, &w, 0, w.features.data());
    lilv_state_free(state);
}

// Asks the plug-in to save its state and picks out one string property as the values go by. The
// result is empty if the key is not stored or is not an atom:String.
std::string Lv2Host::storedText(const std::string& key)
{
    World& w = *world;
    const auto* iface = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(w.instance, LV2_STATE__interface));
    if (iface == nullptr || iface->save == nullptr) throw Lv2Error("the plug-in has no state interface");
    struct Wanted {
        LV2_URID key, string;
        std::string value;
    } wanted{w.urids.id(key.c_str()), w.urids.id(LV2_ATOM__String), {}};
    const auto store = [](LV2_State_Handle handle, uint32_t k, const void* value, size_t size, uint32_t type, uint32_t) {
        auto* into = static_cast<Wanted*>(handle);
        // An atom:String counts its terminating null, so "abc" arrives with size 4 and three
        // characters are kept.
        if (k == into->key && type == into->string && size > 0) into->value.assign(static_cast<const char*>(value), size - 1);
        // Reports success for the properties it ignores as well, so the plug-in has no reason to
        // stop saving before it reaches the wanted key.
        return LV2_STATE_SUCCESS;
    };
    iface->save(lilv_instance_get_handle(w.instance), store, &wanted, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features.data());
    return wanted.value;
}

} // namespace zandrimo::test
