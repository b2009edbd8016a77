// The model processor's records: builders, lookups, counts and release.
#include "modelproc/model_records.h"

#include "modelproc/expression_walk.h"
#include "platform/core/large_pages.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <cstdlib>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>


// ---------------------------------------------------------------------------
// Memory

void RecordArena::endObjects()
{
    // Each chain is walked from its last link back along `previous`, so objects of one kind end in
    // the reverse of the order they were linked. The chain is moved past a link before that link's
    // object is destroyed, so it never points at an object already ended.
    for (DestroyChain& chain : m_chains) {
        // The object lies just after its link.
        while (DestroyLink* link = chain.last) {
            chain.last = link->previous;
            chain.destroy(link + 1);
        }
    }
    m_count = 0;
}

// Keeps only the first chunk and hands all of it to the record stream again. Every object is ended
// first, so no destructor runs on memory that is about to be released or reused. With no chunks
// there is nothing to keep, and the call does nothing.
void RecordArena::recycle()
{
    if (m_chunks.empty())
        return;
    endObjects();
    // The first chunk is copied out before the others are released and the vector is cut back to
    // one entry.
    const Chunk first = m_chunks.front();
    for (std::size_t i = 1; i < m_chunks.size(); ++i)
        release(m_chunks[i]);
    m_chunks.resize(1);
    // Only the record stream restarts in the kept chunk. The text stream is left empty, and
    // `m_used` starts again from zero.
    m_records = {};
    m_records.next = static_cast<unsigned char*>(first.memory);
    m_records.left = first.size;
    m_records.end = m_records.next + first.size;
    m_texts = {};
    m_used = 0;
}

// Unlike recycle, no chunk survives. Objects are ended before any chunk is released, because their
// destructors still read the memory they lie in.
void RecordArena::clear()
{
    endObjects();
    for (const Chunk& chunk : m_chunks)
        release(chunk);
    m_chunks = {};
    m_records = {};
    m_texts = {};
    m_count = 0;
    m_used = 0;
}

// One counter serves the whole process, and the atomic post-increment hands each caller a distinct
// number, from 0 upward, even across threads.
std::size_t RecordArena::newKindNumber()
{
    static std::atomic<std::size_t> kinds{0};
    return kinds++;
}

namespace {

/// Has the system give the whole pages of a chunk at once: records fill a chunk from its start,
/// and a fault for each fresh page costs more than one request for all of them. Pages the
/// allocator hands out again are resident already and cost nothing here.
void populate(void* memory, std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    // Only whole pages inside the block are asked for: the start is rounded up and the end rounded
    // down. For example, with 4096-byte pages, a block at 0x1010 of 0x3000 bytes gives begin
    // 0x2000 and end 0x4000, so two pages. A block that holds no whole page asks for nothing.
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(memory) + size) / page * page;
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); // a hint: may fail
#else
    (void)memory;
    (void)size;
#endif
}

} // namespace

// Each chunk goes back through the call that matches how it was obtained: free for the allocator,
// munmap for a plain mapping, and the platform's large-page unmap for large pages.
void RecordArena::release(const Chunk& chunk)
{
    switch (chunk.source) {
    case Chunk::Source::Allocator: std::free(chunk.memory); break;
    case Chunk::Source::Mapped: munmap(chunk.memory, chunk.size); break;
    case Chunk::Source::LargePages: platform::unmapLargePages(chunk.memory, chunk.size); break;
    }
}

namespace {

/// The first large-page bound after `at`.
unsigned char* nextLargePageBound(const unsigned char* at)
{
    // The result is always strictly after `at`. With 2 MB pages, an `at` of exactly 4 MB gives 6
    // MB, and an `at` of 4 MB + 1 also gives 6 MB.
    const std::uintptr_t page = platform::kLargePageSize;
    return reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(at) / page + 1) * page);
}

/// Stops the stream at `stop`, a large-page bound of its chunk or the chunk's end, and has the
/// page that begins there made present ahead.
void stopAt(unsigned char* stop, unsigned char*& next, std::size_t& left, unsigned char* end)
{
    // The stop is clamped to the chunk's end. Only when it falls before the end is the following
    // page, or the shorter rest of the chunk, asked to be made present. `left` is then set so the
    // stream runs only up to the stop.
    if (stop > end)
        stop = end;
    if (stop < end)
        platform::populateAhead(stop, std::min<std::size_t>(platform::kLargePageSize, end - stop));
    left = stop - next;
}

} // namespace

// A single function-local counter, shared by every caller in the process and not kept per thread.
int& ArenaFailureThrows::depth()
{
    static int depth = 0;
    return depth;
}

void* RecordArena::passStop(Stream& stream, std::size_t bytes, std::size_t alignment)
{
    // Only chunks on large pages stop before their end: at each page's start, the page after it
    // is had made present, while the records go on into the one begun. A piece larger than a page
    // passes one stop a time.
    if (stream.next + stream.left < stream.end) {
        // The stop moves one large page further on, clamped to the chunk's end, and the request is
        // tried again. For example, a stream stopped at bound B in a chunk ending at B + 3 pages
        // now stops at B + 1 page.
        stopAt(stream.next + stream.left + platform::kLargePageSize, stream.next, stream.left, stream.end);
        return take(stream, bytes, alignment);
    }
    // The stream's limit is the chunk's true end, so the piece must go to a new chunk.
    return allocateChunk(bytes, stream);
}

void* RecordArena::allocateChunk(std::size_t bytes, Stream& stream)
{
    // Chunks grow with the run, from 64 KB to 32 MB; a record larger than that gets one of its own.
    constexpr std::size_t kFirst = std::size_t(64) << 10;
    constexpr std::size_t kLargest = std::size_t(32) << 20;
    // The size doubles with each chunk already held: 64 KB for the first, 2 MB once five are held,
    // and 32 MB from the tenth on. A larger request gets a chunk of its own size, rounded up to
    // whole system pages when the arena maps its own pages. For example, 40 MB + 1 byte with
    // 4096-byte pages becomes 40 MB + 4096.
    std::size_t size = std::min(kLargest, kFirst << std::min<std::size_t>(m_chunks.size(), 9));
    if (size < bytes) {
        const std::size_t page = m_ownPages ? static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 1;
        size = (bytes + page - 1) / page * page;
    }
    // Room for the new entry is reserved before any memory is obtained. The push_back that follows
    // then cannot throw, and a chunk could never be lost because it was never listed.
    try {
        if (m_chunks.size() == m_chunks.capacity())
            m_chunks.reserve(m_chunks.empty() ? 16 : 2 * m_chunks.size());
    } catch (const std::bad_alloc&) {
        return exhausted();
    }
    void* memory = nullptr;
    Chunk::Source source = m_ownPages ? Chunk::Source::Mapped : Chunk::Source::Allocator;
    // The large chunks of a big model lie on large pages, where the system has them.
    if (size >= platform::kLargePageSize) {
        const std::size_t pages = (size + platform::kLargePageSize - 1) / platform::kLargePageSize;
        if ((memory = platform::mapLargePages(pages * platform::kLargePageSize))) {
            size = pages * platform::kLargePageSize;
            source = Chunk::Source::LargePages;
        }
    }
    if (!memory && m_ownPages) {
        // Arenas that own their pages map them with MAP_POPULATE; a MAP_FAILED result is turned
        // into null so one test below covers every path.
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED)
            memory = nullptr;
    } else if (!memory) {
        // Allocator memory is populated page by page only when malloc succeeded.
        memory = std::malloc(size);
        if (memory)
            populate(memory, size);
    }
    // Every way of getting memory failed; the result is whatever exhausted() gives.
    if (!memory)
        return exhausted();
    auto* chunk = static_cast<unsigned char*>(memory);
    m_chunks.push_back({chunk, size, source});
    // The request takes the chunk's first bytes and the stream goes on right after them. On large
    // pages the stream stops at the next large-page bound, so later pages are made present as they
    // are reached; otherwise the whole rest of the chunk is open.
    stream.next = chunk + bytes;
    stream.end = chunk + size;
    if (source == Chunk::Source::LargePages)
        stopAt(nextLargePageBound(stream.next), stream.next, stream.left, stream.end);
    else
        stream.left = size - bytes;
    // `m_used` counts only the bytes handed out, not the chunk sizes obtained.
    m_used += bytes;
    return chunk;
}

RecordArena& ProcessingArena()
{
    // Each of the three arenas is a function-local static, made on first use and shared by the
    // whole process. The graph and bond arenas are made with `true`, while the processing arena
    // uses the default constructor.
    static RecordArena arena;
    return arena;
}

RecordArena& GraphArena()
{
    static RecordArena arena(true);
    return arena;
}

RecordArena& BondArena()
{
    static RecordArena arena(true);
    return arena;
}

// ---------------------------------------------------------------------------
// Numbers of variables

struct VariableNumbering::Table {
    // Holds the numbers a variable cannot carry itself: those outside 32 bits, and those moved out
    // when another numbering takes the variable's own fields.
    std::unordered_map<const VarRec*, std::int64_t> numbers;
};

namespace {

std::uint32_t& latestNumberingStamp()
{
    // The last stamp handed out. Stamps are counted across all numberings, so two numberings alive
    // at once never share one.
    static std::uint32_t stamp = 0;
    return stamp;
}

/// The newest numbering alive; each links to the one made before it.
VariableNumbering*& newestNumbering()
{
    static VariableNumbering* newest = nullptr;
    return newest;
}

} // namespace

VariableNumbering::VariableNumbering()
{
    // The new numbering becomes the newest in a doubly linked list of live numberings, and restart
    // then gives it a fresh stamp.
    VariableNumbering*& newest = newestNumbering();
    m_older = newest;
    if (newest)
        newest->m_newer = this;
    newest = this;
    restart();
}

VariableNumbering::~VariableNumbering()
{
    // Unlinks this numbering from both neighbours. If none is newer, it was the newest, so the
    // older one takes that place. Variables may still carry this stamp, but alive() no longer
    // finds it, so their numbers simply stop counting for anyone.
    if (m_older)
        m_older->m_newer = m_newer;
    if (m_newer)
        m_newer->m_older = m_older;
    else
        newestNumbering() = m_older;
    delete m_table;
}

VariableNumbering* VariableNumbering::alive(std::uint32_t stamp)
{
    // Stamp 0 marks a variable that no numbering holds. Other stamps are searched from the newest
    // numbering to the oldest.
    if (stamp == 0)
        return nullptr;
    for (VariableNumbering* n = newestNumbering(); n; n = n->m_older)
        if (n->m_stamp == stamp)
            return n;
    return nullptr;
}

void VariableNumbering::restart()
{
    std::uint32_t& latest = latestNumberingStamp();
    // A fresh stamp makes every number kept inside variables under the old stamp stale at once,
    // without visiting any variable. The table is cleared but kept allocated for reuse.
    if (++latest == 0) // after four thousand million numberings: no variable may keep a stamp of old
        ++latest;
    m_stamp = latest;
    if (m_table)
        m_table->numbers.clear();
}

void VariableNumbering::keep(const VarRec* var, std::int64_t value)
{
    // The table is made only when first needed. insert_or_assign replaces an earlier entry for the
    // same variable.
    if (!m_table)
        m_table = new Table;
    m_table->numbers.insert_or_assign(var, value);
}

void VariableNumbering::set(const VarRec* var, std::int64_t value)
{
    // A number outside 32 bits goes to the table. If the variable's own fields hold this
    // numbering's stamp, that stamp is cleared, because find reads the fields first and would
    // otherwise return the old number.
    if (value < INT32_MIN || value > INT32_MAX) {
        // Too large to keep in the variable: the table answers.
        if (var->numberStamp == m_stamp)
            var->numberStamp = 0;
        keep(var, value);
        return;
    }
    // Before the fields are taken over, a number that another live numbering kept there is moved
    // into that numbering's table, so every numbering still finds its own numbers. Once the stamp
    // matches, any table entry this numbering holds for the variable is shadowed by the fields.
    if (var->numberStamp != m_stamp)
        if (VariableNumbering* holder = alive(var->numberStamp))
            holder->keep(var, var->number); // the number it kept in the variable stays its own
    var->numberStamp = m_stamp;
    var->number = static_cast<std::int32_t>(value);
}

std::int64_t VariableNumbering::find(const VarRec* var) const
{
    // The variable's fields answer first when they carry this stamp; otherwise the table answers.
    // The result is -1 when this numbering holds nothing for the variable.
    if (var->numberStamp == m_stamp)
        return var->number;
    if (!m_table)
        return -1;
    const auto found = m_table->numbers.find(var);
    return found != m_table->numbers.end() ? found->second : -1;
}

// ---------------------------------------------------------------------------
// Aliases

AliasList::Block* AliasList::newBlock(const unsigned char* from, std::size_t used, std::uint32_t count,
                                      std::size_t capacity)
{
    // The block's sizes are kept in 32 bits, so a larger capacity is refused. The block is a
    // header followed by `capacity` bytes in the processing arena, and the first `used` bytes of
    // entries are copied in.
    if (capacity > 0xffffffffu)
        throw std::bad_alloc();
    auto* block = static_cast<Block*>(ProcessingArena().makeBytes(sizeof(Block) + capacity));
    if (!block)
        throw std::bad_alloc();
    block->count = count;
    block->used = static_cast<std::uint32_t>(used);
    block->capacity = static_cast<std::uint32_t>(capacity);
    block->unused = 0;
    if (used > 0)
        std::memcpy(block->bytes(), from, used);
    return block;
}

void AliasList::push_back(std::string_view alias)
{
    // Bounds the length so that `need`, at most the length plus 5, still fits in 32 bits.
    if (alias.size() > 0xffffffffu - 1 - sizeof(std::uint32_t))
        throw std::bad_alloc();
    const auto length = static_cast<std::uint32_t>(alias.size());
    // Each entry is a header and then the characters. A length below kLongLength fits in a
    // one-byte header; otherwise the byte kLongLength is followed by four bytes of length. For
    // example, "ab" becomes the three bytes 2, 'a', 'b'.
    const std::size_t header = length < kLongLength ? 1 : 1 + sizeof length;
    const std::size_t need = header + length;
    const auto put = [&](unsigned char* at) {
        if (length < kLongLength) {
            at[0] = static_cast<unsigned char>(length);
        } else {
            at[0] = static_cast<unsigned char>(kLongLength);
            std::memcpy(at + 1, &length, sizeof length);
        }
        if (length > 0)
            std::memcpy(at + header, alias.data(), length);
    };
    // A zero `m_data` is an empty list. The first alias is kept alone, with no block, and its
    // address is tagged with kOne.
    if (m_data == 0) {
        // Laid among the texts on a 2-byte bound, which leaves the mark's bit free.
        auto* at = static_cast<unsigned char*>(ProcessingArena().makeTextBytes(need, 2));
        if (!at)
            throw std::bad_alloc();
        put(at);
        m_data = reinterpret_cast<std::uintptr_t>(at) | kOne;
        return;
    }
    if (isOne()) {
        // The second alias moves the first into a block with room for twice both entries. For
        // example, "ab" (3 bytes) followed by "cde" (4 bytes) gives a capacity of 14 and a count
        // of 1, which the code below raises to 2.
        const std::size_t used = entrySize(one());
        m_data = reinterpret_cast<std::uintptr_t>(newBlock(one(), used, 1, 2 * (used + need)));
    } else if (block()->capacity - block()->used < need) {
        // A full block is copied into one of at least double the capacity. The old block stays in
        // the arena.
        Block* old = block();
        m_data = reinterpret_cast<std::uintptr_t>(
            newBlock(old->bytes(), old->used, old->count, std::max<std::size_t>(2 * old->capacity, old->used + need)));
    }
    Block* into = block();
    put(into->bytes() + into->used);
    into->used = static_cast<std::uint32_t>(into->used + need);
    ++into->count;
}

// ---------------------------------------------------------------------------
// Names

std::string intern_name(std::string_view name)
{
    // Removes every space character and changes nothing else. For example, "a b c" becomes "abc".
    std::string result;
    result.reserve(name.size());
    for (char c : name)
        if (c != ' ')
            result += c;
    return result;
}

std::string variableFullName(const VarRec& var)
{
    // An unnamed variable gives "NO_NAME", whatever its aliases are.
    if (var.name.empty())
        return "NO_NAME";
    // The aliases follow the name, each after "_&_". For example, x with aliases y and z gives
    // "x_&_y_&_z".
    std::string text = var.name.str();
    for (std::string_view alias : var.aliases)
        text.append("_&_").append(alias);
    return text;
}

namespace {

void appendInstances(std::string& text, const EnclosingModel* model, char separator)
{
    // The outermost model, the one with no `outer`, adds nothing. The recursion reaches outward
    // first, so the path reads from outside in, each instance followed by the separator. For
    // example, b inside a inside the top model gives "a.b." with '.' as the separator.
    if (!model || !model->outer)
        return;
    appendInstances(text, model->outer, separator);
    text += model->instance.view();
    text += separator;
}

} // namespace

void appendSubclassPath(std::string& text, const SubclassRec* sub, char separator)
{
    // A null subclass adds nothing to the text.
    if (sub)
        appendInstances(text, sub->within, separator);
}

const char* causalityText(int caus)
{
    static const char* const texts[] = {"??", "ECY", "FCY", "USER_E", "USER_F", "1ECY", "1FCY", "SAME"};
    return caus >= 0 && caus <= 7 ? texts[caus] : "??";
}

const char* classTypeText(int type)
{
    return type == CLASS_TOP ? "TOP" : type == CLASS_DYN ? "DYN" : "??";
}

const char* causalityTypeText(int c_type)
{
    static const char* const texts[] = {"??", "Fix", "Prefer", "Constr", "Indiff"};
    return c_type >= 0 && c_type <= 4 ? texts[c_type] : "??";
}

SectionList<VarRec>& EquationBody::section(BodySection which)
{
    // BODY_ALGLOOP_OUT, and any value not listed here, select algloop_out.
    switch (which) {
    case BODY_INDEP_STATES: return indep_states;
    case BODY_INDEP_RATES: return indep_rates;
    case BODY_DEP_STATES: return dep_states;
    case BODY_DEP_RATES: return dep_rates;
    case BODY_ALGLOOP_IN: return algloop_in;
    case BODY_ALGLOOP_OUT: break;
    }
    return algloop_out;
}

SectionList<VarRec>& ClassRec::section(ClassSection which)
{
    // CLASS_CONSTANTS, and any value not listed here, select constants.
    switch (which) {
    case CLASS_PARAMETERS: return parameters;
    case CLASS_INITCONDS: return initconds;
    case CLASS_VARIABLES: return variables;
    case CLASS_CONSTANTS: break;
    }
    return constants;
}

// ---------------------------------------------------------------------------
// Allocation

namespace {

template <class T>
T* newLinked(SectionList<T>& list)
{
    // The record comes from the arena arenaFor gives for T. It is appended only when it was made,
    // and null is passed on when it was not.
    T* record = arenaFor<T>().template make<T>();
    if (record)
        list.append(record);
    return record;
}

} // namespace

ClassRec* newClass()
{
    return ProcessingArena().make<ClassRec>();
}

ClassRec* newInstanceClass()
{
    // Instance-copy classes come from the graph arena unless another arena is given, and are
    // marked as copies.
    return newInstanceClass(GraphArena());
}

ClassRec* newInstanceClass(RecordArena& arena)
{
    ClassRec* cls = arena.make<ClassRec>();
    if (cls)
        cls->instanceCopy = true;
    return cls;
}

GraphBody* newGraphBody(ClassRec* cls)
{
    if (!cls)
        return nullptr;
    GraphBody* body = GraphArena().make<GraphBody>();
    if (body) {
        // The class is changed only once the body exists, so a failed allocation leaves the class
        // as it was.
        cls->type = CLASS_TOP;
        cls->graph = body;
    }
    return body;
}

EquationBody* newEquationBody(ClassRec* cls)
{
    // A class marked as an instance copy gets its body from the graph arena; any other class gets
    // it from the processing arena.
    return newEquationBody(cls, cls && cls->instanceCopy ? GraphArena() : ProcessingArena());
}

EquationBody* newEquationBody(ClassRec* cls, RecordArena& arena)
{
    if (!cls)
        return nullptr;
    EquationBody* body = arena.make<EquationBody>();
    if (body) {
        cls->type = CLASS_DYN;
        cls->equations = body;
    }
    return body;
}

ArgRec* newArgument(ClassRec* cls) { return cls ? newLinked(cls->args) : nullptr; }
namespace {

/// A port or io at the tail of its list, numbered after the one before it.
template <class T>
T* newNumbered(SectionList<T>& list)
{
    // The last record is read before appending, since afterwards it would be the new one. Numbers
    // continue from the tail and not from the count, so a tail numbered 4 gives 5, and an empty
    // list starts at 0.
    const T* last = list.last();
    T* record = newLinked(list);
    if (record)
        record->number = last ? last->number + 1 : 0;
    return record;
}

} // namespace

PortRec* newPort(ClassRec* cls)
{
    PortRec* port = cls ? newNumbered(cls->ports) : nullptr;
    if (port)
        port->owner = cls;
    return port;
}

IoRec* newInput(ClassRec* cls) { return cls ? newNumbered(cls->inputs) : nullptr; }
IoRec* newOutput(ClassRec* cls) { return cls ? newNumbered(cls->outputs) : nullptr; }

VarRec* newClassVariable(ClassRec* cls, ClassSection which)
{
    return cls ? newLinked(cls->section(which)) : nullptr;
}

VarRec* newBodyVariable(EquationBody* body, BodySection which)
{
    return body ? newLinked(body->section(which)) : nullptr;
}

SubclassRec* newSubclass(GraphBody* body) { return body ? newLinked(body->subclasses) : nullptr; }
BondRec* newBond(GraphBody* body) { return body ? newLinked(body->bonds) : nullptr; }
SigconRec* newSigcon(GraphBody* body) { return body ? newLinked(body->sigcons) : nullptr; }
EquationRec* newEquation(EquationBody* body) { return body ? newLinked(body->equations) : nullptr; }
SubmodelType* newSubmodelType(GraphBody* body) { return body ? newLinked(body->types) : nullptr; }

FlagArray newFlagArray(std::size_t count, std::int32_t value)
{
    return FlagArray(count, value);
}

// ---------------------------------------------------------------------------
// Setters

void setPortCausalityType(PortRec* port, unsigned char c_type)
{
    if (port)
        port->c_type = c_type;
}

void setVariable(VarRec* var, std::string_view name, const ExprList& dim, std::int32_t type)
{
    if (!var)
        return;
    var->name = intern_name(name);
    var->dim = dim;
    var->at = type;
}

bool setSubclass(GraphBody* body, SubclassRec* sub, std::string_view name, const ExprList& args,
                 const ExprList& dim, std::string_view typeName, std::int32_t typeVersion)
{
    if (!body || !sub)
        return false;
    // A false return can leave the name, args and dim already set.
    if (!sub->name.assign(intern_name(name)))
        return false;
    sub->args = args;
    sub->dim = dim;
    SubmodelType* type = nullptr;
    // Subclasses whose type has the same name and version share one SubmodelType record in the
    // body; a new one is made only when none matches.
    for (SubmodelType* t : body->types)
        if (t->t_name == typeName && t->t_vers == typeVersion) {
            type = t;
            break;
        }
    if (!type) {
        type = newSubmodelType(body);
        if (!type)
            return false;
        if (!type->t_name.assign(intern_name(typeName)))
            return false;
        type->t_vers = typeVersion;
    }
    sub->type = type;
    // The subclass goes to the front of the type's user list.
    type->users.pushFront(sub);
    return true;
}

void linkEndAt(SubclassRec* sub, ConnectionRec* conn, int side)
{
    // Pushes the end onto the front of the subclass's list, which is threaded through each
    // connection's `nextAtSub` for that side. A connection with both ends at one subclass is
    // listed twice, once for each side.
    conn->nextAtSub[side] = sub->ends;
    sub->ends = EndRef(conn, side);
}

bool unlinkEndAt(SubclassRec* sub, ConnectionRec* conn, int side)
{
    const EndRef wanted(conn, side);
    // The walk holds a pointer to the link itself, so taking out the head and taking out a later
    // end are the same step. The removed end's `next` is cleared once it is out.
    for (EndRef* link = &sub->ends; *link; link = &link->connection()->nextAtSub[link->side()])
        if (*link == wanted) {
            *link = conn->nextAtSub[side];
            conn->nextAtSub[side] = EndRef();
            return true;
        }
    return false;
}

const SectionList<PortRec>& portsOf(const SubclassRec* sub)
{
    // A null subclass, or one without a class, gets a static empty list. A class that shares ports
    // answers with its type's class's ports when that class exists.
    static const SectionList<PortRec> none;
    if (!sub || !sub->cls)
        return none;
    if (sub->cls->sharesPorts && sub->type && sub->type->cls)
        return sub->type->cls->ports;
    return sub->cls->ports;
}

namespace {

/// The number of the last port of the subclass's class, -1 when it has none.
std::int32_t lastPortNumber(const SubclassRec* sub)
{
    const PortRec* last = portsOf(sub).last();
    return last ? last->number : -1;
}

/// One end of a table with what its bond gives it: the slot, the port's number, and causality and
/// direction as seen from the port.
PortEnd portEndOf(ConnectionRec* bond, int side, std::uint32_t port)
{
    PortEnd e;
    // Only the low three bits of causality and the low two bits of direction are kept.
    e.slot = bond->con[side].slot;
    e.port = port;
    e.caus = causalityAtPort(EndRef(bond, side)) & 7u;
    e.dir = directionAtPort(EndRef(bond, side)) & 3u;
    return e;
}

/// Whether the end at the subclass has a port of the subclass's class kept, numbered `port`.
bool keptPortNumber(const ConnEnd& end, std::int32_t last, std::uint32_t& port)
{
    // Only ends of kind END_SUB with a port numbered between 0 and the class's last port count.
    if (end.type != END_SUB || !end.port || end.port->number < 0 || end.port->number > last)
        return false;
    port = static_cast<std::uint32_t>(end.port->number);
    return true;
}

} // namespace

PortEndTable* PortEndTable::make(std::uint32_t count, bool indexed)
{
    if (count == 0)
        return nullptr;
    // The table is one block: the header, `count` PortEnds, and then, when indexed, `count`
    // EndIndices. The static asserts keep each array after the header aligned. A count of 0 gives
    // no table.
    const std::size_t bytes =
        sizeof(PortEndTable) + std::size_t(count) * (sizeof(PortEnd) + (indexed ? sizeof(EndIndices) : 0));
    static_assert(alignof(PortEndTable) <= 8 && alignof(PortEnd) <= 8 && alignof(EndIndices) <= 8);
    static_assert(sizeof(PortEndTable) % alignof(EndIndices) == 0 && sizeof(PortEnd) % 4 == 0);
    void* memory = GraphArena().makeBytes(bytes);
    if (!memory)
        return nullptr;
    auto* table = new (memory) PortEndTable;
    table->m_count = count;
    table->m_indexed = indexed ? 1 : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        new (table->ends() + i) PortEnd;
    if (EndIndices* lists = table->indexLists())
        for (std::uint32_t i = 0; i < count; ++i)
            new (lists + i) EndIndices;
    return table;
}

bool connectEndAtPort(SubclassRec* sub, const PortRec* port, ConnectionRec* bond, int side)
{
    // The subclass's current table is never changed. A new table one longer is built and replaces
    // it, and the old one stays in the arena.
    const std::int32_t last = lastPortNumber(sub);
    if (port->number < 0 || port->number > last)
        return true; // not a port of the subclass's class: nothing lists the end
    if (static_cast<std::uint32_t>(port->number) > PortEnd::kLastPort)
        return false;
    const ConnEnd& end = bond->con[side];
    const PortEndTable* old = sub->portEnds;
    const std::uint32_t count = old ? old->size() : 0;
    // A table stays indexed once any end in it has node or port indices.
    const bool indexed = (old && old->indexed()) || !end.nodeindex.empty() || !end.index.empty();
    PortEndTable* table = PortEndTable::make(count + 1, indexed);
    if (!table)
        return false;
    // The new end goes before the others of its port.
    const auto number = static_cast<std::uint32_t>(port->number);
    std::uint32_t at = 0;
    // Stops at the first end whose port is not below the new one's. For example, ends at ports 0,
    // 1, 1, 3 with a new end at port 1 give 0, new, 1, 1, 3.
    while (at < count && old->ends()[at].port < number)
        ++at;
    for (std::uint32_t to = 0, from = 0; to <= count; ++to) {
        if (to == at) {
            table->ends()[to] = portEndOf(bond, side, number);
            if (indexed)
                table->indexLists()[to] = static_cast<const EndIndices&>(end);
        } else {
            table->ends()[to] = old->ends()[from];
            if (indexed)
                table->indexLists()[to] = old->indices(from);
            ++from;
        }
    }
    sub->portEnds = table;
    return true;
}

bool tableConnectedEnds(SubclassRec* sub)
{
    // The table is dropped first, so on any failure the subclass has none.
    sub->portEnds = nullptr;
    const std::int32_t last = lastPortNumber(sub);
    std::uint32_t count = 0;
    bool indexed = false;
    // The first pass only counts the kept ends and sees whether any has indices, so the table can
    // be made at its final size.
    for (EndRef at : EndsAt(sub)) {
        const ConnEnd& end = at.end();
        std::uint32_t port = 0;
        if (!keptPortNumber(end, last, port))
            continue;
        if (port > PortEnd::kLastPort)
            return false;
        ++count;
        indexed = indexed || !end.nodeindex.empty() || !end.index.empty();
    }
    if (count == 0)
        return true;
    PortEndTable* table = PortEndTable::make(count, indexed);
    if (!table)
        return false;
    // By port, and at each port the latest bond first: slots rise along the body's bonds, and of a
    // bond with both ends at one port end 1 comes first, as the later one entered.
    struct Entry {
        PortEnd end;
        int side;
        EndIndices lists;
    };
    // The vector is reused from call to call on each thread, so its storage is not allocated again
    // each time. It ends up with exactly `count` entries, the ones the first pass counted.
    thread_local std::vector<Entry> entries;
    entries.clear();
    for (EndRef at : EndsAt(sub)) {
        const ConnEnd& end = at.end();
        std::uint32_t port = 0;
        if (keptPortNumber(end, last, port))
            entries.push_back({portEndOf(at.connection(), at.side(), port), at.side(), end});
    }
    // For example, bonds at slots 3 and 5 on port 2 give slot 5 first. A bond with both ends at
    // one port has its side 1 end first.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.end.port != b.end.port)
            return a.end.port < b.end.port;
        if (a.end.slot != b.end.slot)
            return a.end.slot > b.end.slot;
        return a.side > b.side;
    });
    for (std::uint32_t i = 0; i < count; ++i) {
        table->ends()[i] = entries[i].end;
        if (indexed)
            table->indexLists()[i] = entries[i].lists;
    }
    sub->portEnds = table;
    return true;
}

ConnectedEnds::ConnectedEnds(const SubclassRec* sub, const PortRec* port)
{
    const PortEndTable* table = sub ? sub->portEnds : nullptr;
    // With no table, no port, or a port outside the class's numbers, the range is left as
    // constructed.
    if (!table || !port || port->number < 0 || port->number > lastPortNumber(sub))
        return;
    const auto number = static_cast<std::uint32_t>(port->number);
    const PortEnd* first = table->ends();
    const PortEnd* last = first + table->size();
    // The table is sorted by port, so two binary searches find the port's run, from `from` up to,
    // but not including, `to`. For example, ends at ports 0, 1, 1, 3 with port 1 give a first of 1
    // and a last of 3.
    const PortEnd* from = std::partition_point(first, last, [number](const PortEnd& e) { return e.port < number; });
    const PortEnd* to = std::partition_point(from, last, [number](const PortEnd& e) { return e.port == number; });
    m_table = table;
    m_first = static_cast<std::uint32_t>(from - first);
    m_last = static_cast<std::uint32_t>(to - first);
}

void setBondDir(ConnectionRec* bond, unsigned char dir)
{
    if (bond)
        bond->dir = dir;
}

void setBondDim(ConnectionRec* bond, const ExprList& dim)
{
    if (bond)
        bond->dim = dim;
}

int setBondCaus(ConnectionRec* bond, unsigned char caus)
{
    // Causality is set only while it is still 0, so the first nonzero value given sticks. The
    // result is 1 when it was set and 0 otherwise.
    if (!bond || bond->caus != 0)
        return 0;
    bond->caus = caus;
    return 1;
}

void countArgumentUp(ClassRec* cls)
{
    if (cls)
        ++cls->argnum;
}

void countArgumentDown(ClassRec* cls)
{
    if (cls)
        --cls->argnum;
}

// ---------------------------------------------------------------------------
// Connection ends

namespace {

/// The port and io names of connection ends made so far, each text once. The table is itself a
/// record of the graph arena, so that it goes, and is no longer asked, when the arena's names go.
class EndNames {
public:
    // Copying is deleted because `current` points at this one object.
    EndNames() = default;
    EndNames(const EndNames&) = delete;
    EndNames& operator=(const EndNames&) = delete;
    ~EndNames()
    {
        // When the arena ends this table, current is cleared, so the next get makes a new table
        // rather than using a destroyed one.
        if (current() == this)
            current() = nullptr;
    }

    /// The table of the graph arena's names, made when first asked for; null when memory is
    /// exhausted.
    static EndNames* get()
    {
        // Made in the graph arena on first use.
        if (!current())
            current() = GraphArena().make<EndNames>();
        return current();
    }

    /// The name of the text, made when it is new; false when memory is exhausted.
    bool find(std::string_view text, GraphName& name)
    {
        try {
            // The key views the characters of the GraphName itself, so it stays valid as long as
            // the names do. A bad_alloc thrown by the map becomes a false return.
            auto found = m_names.find(text);
            if (found == m_names.end()) {
                GraphName made;
                if (!made.assign(text))
                    return false;
                found = m_names.emplace(made.view(), made).first;
            }
            name = found->second;
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

private:
    static EndNames*& current()
    {
        static EndNames* names = nullptr;
        return names;
    }
    std::unordered_map<std::string_view, GraphName> m_names; ///< keyed by the names' own characters
};

} // namespace

bool assignEndName(GraphName& name, std::string_view text)
{
    // An empty text is assigned directly and never enters the table.
    if (text.empty())
        return name.assign(text);
    EndNames* names = EndNames::get();
    return names && names->find(text, name);
}

bool setBondEndSub(BondRec* bond, int i, SubclassRec* sub, const ExprList& nodeindex,
                   std::string_view portName, const ExprList& portIndex)
{
    // `i` must be 0 or 1. The port name has its spaces removed and is interned. If interning
    // fails, the end's type, node and node indices are already set but the end is not linked at
    // the subclass.
    if (!bond || !sub || i < 0 || i > 1)
        return false;
    ConnEnd& end = bond->con[i];
    end.type = END_SUB;
    end.node = sub;
    end.nodeindex = nodeindex;
    if (!assignEndName(end.name, intern_name(portName)))
        return false;
    end.index = portIndex;
    linkEndAt(sub, bond, i);
    return true;
}

void setBondEndPort(BondRec* bond, int i, PortRec* port, const ExprList& index)
{
    if (!bond || !port || i < 0 || i > 1)
        return;
    ConnEnd& end = bond->con[i];
    end.type = END_POR;
    end.node = port;
    end.index = index;
    // The port keeps only the bond of its last such end; an earlier one is replaced.
    port->bond = bond;
}

bool setSigconEndIo(SigconRec* sig, int i, std::int16_t type, IoRec* io, const ExprList& index)
{
    if (!sig || !io || i < 0 || i > 1)
        return false;
    ConnEnd& end = sig->con[i];
    end.type = type;
    end.node = io;
    end.index = index;
    // The signal goes to the front of the io's signal list; false when that push gives null.
    return io->signals.pushFront(sig) != nullptr;
}

bool setSigconEndSub(SigconRec* sig, int i, std::int16_t type, SubclassRec* sub,
                     const ExprList& nodeindex, std::string_view ioName, const ExprList& ioIndex)
{
    if (!sig || !sub || i < 0 || i > 1)
        return false;
    ConnEnd& end = sig->con[i];
    end.type = type;
    end.node = sub;
    end.nodeindex = nodeindex;
    if (!assignEndName(end.name, intern_name(ioName)))
        return false;
    end.index = ioIndex;
    linkEndAt(sub, sig, i);
    return true;
}

ConnectionRec* buildConnection(GraphBody* body, const ParsedConnection& parsed)
{
    if (!body)
        return nullptr;
    // Kinds 1 and 2 build bonds, kinds 3 to 6 build signal connections, and any other kind gives
    // null. A failure after the record is made returns null, but the record stays in the body's
    // list with whatever was set.
    if (parsed.kind == 1 || parsed.kind == 2) {
        BondRec* bond = newBond(body);
        if (!bond)
            return nullptr;
        for (int i = 0; i < 2; ++i) {
            const ParsedEnd& e = parsed.ends[i];
            // Ends of any other type are left as the record was made.
            if (e.type == END_SUB) {
                if (!setBondEndSub(bond, i, static_cast<SubclassRec*>(e.node), e.nodeindex, e.name, e.index))
                    return nullptr;
            } else if (e.type == END_POR) {
                setBondEndPort(bond, i, static_cast<PortRec*>(e.node), e.index);
            }
        }
        setBondDim(bond, parsed.dim);
        setBondDir(bond, parsed.dir);
        setBondCaus(bond, parsed.caus);
        return bond;
    }
    if (parsed.kind >= 3 && parsed.kind <= 6) {
        SigconRec* sig = newSigcon(body);
        if (!sig)
            return nullptr;
        for (int i = 0; i < 2; ++i) {
            const ParsedEnd& e = parsed.ends[i];
            bool ok = true;
            if (e.type >= END_SINP) {
                // The direction decides which subclass end is the source.
                std::int16_t type = (parsed.dir == 1) == (i == 0) ? END_SOUT : END_SINP;
                ok = setSigconEndSub(sig, i, type, static_cast<SubclassRec*>(e.node), e.nodeindex, e.name,
                                     e.index);
            } else if (e.type == END_INP || e.type == END_OUT) {
                ok = setSigconEndIo(sig, i, e.type, static_cast<IoRec*>(e.node), e.index);
            }
            if (!ok)
                return nullptr;
        }
        setBondDim(sig, parsed.dim);
        setBondDir(sig, parsed.dir);
        setBondCaus(sig, parsed.caus);
        return sig;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Expression nodes

namespace {

ExprNode* newNode(int kind)
{
    ExprNode* node = ProcessingArena().make<ExprNode>();
    if (node)
        node->setKind(kind);
    return node;
}

} // namespace

ExprNode* makeOperator(ExprNode* left, ExprNode* right, int kind)
{
    ExprNode* node = newNode(kind);
    if (!node)
        return nullptr;
    node->setLeft(left);
    node->setRight(right);
    // The operator's flags are the union of its operands' flags.
    if (left)
        node->flags |= left->flags;
    if (right)
        node->flags |= right->flags;
    return node;
}

void setExtra(ExprNode* node, ExprNode* extra)
{
    if (!node)
        return;
    node->setExtra(extra);
    // Only a conditional takes its extra operand's flags as well.
    if (extra && node->kind == TK_IF)
        node->flags |= extra->flags;
}

ExprNode* makeLeaf(int selector, SectionLink* record, int kind, ExprNode* extra, const ExprList& index)
{
    ExprNode* node = newNode(kind);
    if (!node)
        return nullptr;
    node->selector = selector;
    node->setExtra(extra);
    // Only name references keep a record and indices.
    if (isNameKind(kind)) {
        node->setRecord(record);
        node->setIndex(index);
    } else {
        assert(!record && index.empty() && "only name references have a record and indices");
    }
    return node;
}

ExprNode* makeRealConstant(std::string_view text)
{
    // The text is copied so strtod gets a terminated string. Empty text and text with anything
    // left after the number give null; for example, "1.5e3" gives 1500 and "1.5x" gives null.
    std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0')
        return nullptr;
    return makeRealConstant(value);
}

ExprNode* makeRealConstant(double value)
{
    ExprNode* node = newNode(TK_REAL);
    if (node) {
        node->setRealValue(value);
        // Constant nodes of every kind start with flags 1.
        node->flags = 1;
    }
    return node;
}

ExprNode* makeIntegerConstant(std::string_view text)
{
    // Null when IntegerLiteral finds no value in the text.
    const std::optional<std::int32_t> value = IntegerLiteral(text);
    return value ? makeIntegerConstant(*value) : nullptr;
}

ExprNode* makeIntegerConstant(std::int32_t value)
{
    ExprNode* node = newNode(TK_INTEGER);
    if (node) {
        node->setIntValue(value);
        node->flags = 1;
    }
    return node;
}

ExprNode* makeBooleanConstant(bool value)
{
    ExprNode* node = newNode(TK_BOOLEAN);
    if (node) {
        node->setIntValue(value ? 1 : 0);
        node->flags = 1;
    }
    return node;
}

ExprNode* makeFunctionCall(int function, const ExprList& args)
{
    ExprNode* node = newNode(TK_FUNCTIONNAME);
    if (!node)
        return nullptr;
    node->function = function;
    node->setArgs(args);
    return node;
}

ExprNode* makeConditional(ExprNode* c, ExprNode* x, ExprNode* y)
{
    ExprNode* node = makeOperator(c, x, TK_IF);
    setExtra(node, y);
    return node;
}

namespace {

/// Links every name and time node of the expression in front of `head`, each after the names in
/// its indices, in text order. A name's `extra` is the chain's link.
void collectChain(ExprNode* root, ExprNode*& head)
{
    // Each matching node is put in front of `head`, so the finished chain runs opposite to the
    // order forEachName visits the nodes. The earlier `extra` of each such node is overwritten.
    forEachName(
        root, true, [](int kind) { return isNameKind(kind) || kind == TK_TIME; },
        [&head](ExprNode* node) {
            node->setExtra(head);
            head = node;
        });
}

} // namespace

void rebuildVariableChain(EquationRec* eq)
{
    if (!eq)
        return;
    // The first node linked gets a null `extra`, which ends the chain. An equation with no names
    // or times gets a null `variables`. Because the right side is walked second, its nodes come
    // first in the chain.
    ExprNode* head = nullptr;
    collectChain(eq->left, head);
    collectChain(eq->right, head);
    eq->variables = head;
}

// ---------------------------------------------------------------------------
// Lookups

ConnEnd* connectionEndOf(ConnectionRec* conn, const SectionLink* node)
{
    int i = whichEnd(conn, node);
    return i < 0 ? nullptr : &conn->con[i];
}

int whichEnd(const ConnectionRec* conn, const SectionLink* node)
{
    // End 0 is checked first, so a connection with both ends at one node reports end 0, and
    // otherEnd then gives end 1.
    if (!conn || !node)
        return -1;
    if (conn->con[0].node == node)
        return 0;
    if (conn->con[1].node == node)
        return 1;
    return -1;
}

ConnEnd* otherEnd(ConnectionRec* conn, const SectionLink* node)
{
    int i = whichEnd(conn, node);
    return i < 0 ? nullptr : &conn->con[1 - i];
}

std::vector<const ExprNode*> coveredIndexEntries(const EndIndices& end, const SubclassRec* sub)
{
    std::vector<const ExprNode*> entries;
    // The visitor returns true for every entry.
    visitCoveredIndexEntries(end, sub, [&entries](const ExprNode* e) {
        entries.push_back(e);
        return true;
    });
    return entries;
}

bool literalBounds(const ExprNode* entry, std::int64_t& lo, std::int64_t& hi)
{
    if (!entry)
        return false;
    // An integer literal gives equal bounds. A range gives its two ends only when both are integer
    // literals; for example, 2:5 gives 2 and 5. Anything else returns false and leaves lo and hi
    // untouched.
    if (entry->kind == TK_INTEGER) {
        lo = hi = entry->intValue();
        return true;
    }
    if (entry->kind == TK_UPTO) {
        const ExprNode* left = entry->left();
        const ExprNode* right = entry->right();
        if (left && right && left->kind == TK_INTEGER && right->kind == TK_INTEGER) {
            lo = left->intValue();
            hi = right->intValue();
            return true;
        }
    }
    return false;
}

bool forEachCoveredElement(const std::vector<std::int64_t>& sizes, const std::vector<const ExprNode*>& entries,
                           const std::function<void(std::int64_t element)>& visit)
{
    std::vector<std::int64_t> lo(sizes.size()), hi(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        // A missing entry covers its whole dimension. Bounds must lie within 1 to the size and
        // must not be reversed, so a dimension of size 0 always fails.
        const ExprNode* e = k < entries.size() ? entries[k] : nullptr;
        if (!e) {
            lo[k] = 1;
            hi[k] = sizes[k];
        } else if (!literalBounds(e, lo[k], hi[k])) {
            return false;
        }
        // Every bound is checked before anything is visited, so `visit` either sees every covered
        // element or sees none.
        if (lo[k] < 1 || hi[k] > sizes[k] || lo[k] > hi[k])
            return false;
    }
    std::vector<std::int64_t> at(lo);
    for (;;) {
        std::int64_t element = 0;
        // The element is the zero-based flat index, with the last dimension varying fastest. For
        // example, sizes {3, 4} with entries 2 and 1:2 visit 4 and then 5. With no dimensions,
        // element 0 is visited once.
        for (std::size_t k = 0; k < sizes.size(); ++k)
            element = element * sizes[k] + (at[k] - 1);
        visit(element);
        std::size_t k = sizes.size();
        // Works like an odometer: trailing dimensions at their upper bound wrap back to their
        // lower bound, and the first dimension that can still advance does. When none can, every
        // element has been visited.
        while (k > 0 && at[k - 1] == hi[k - 1]) {
            at[k - 1] = lo[k - 1];
            --k;
        }
        if (k == 0)
            return true;
        ++at[k - 1];
    }
}

BondRec* subclassNthBondAtPort(SubclassRec* sub, std::string_view portName, int n)
{
    // `n` counts from 1 through the bonds in bondsAt's order whose end at `sub` has this name. Any
    // `n` below 1 gives null.
    if (!sub || n < 1)
        return nullptr;
    for (BondRec* bond : bondsAt(sub)) {
        const ConnEnd* end = connectionEndOf(bond, sub);
        if (end && end->name == portName && --n == 0)
            return bond;
    }
    return nullptr;
}

BondRec* subclassBondAtPort(SubclassRec* sub, std::string_view portName)
{
    return subclassNthBondAtPort(sub, portName, 1);
}

namespace {

SigconRec* signalAt(SubclassRec* sub, std::int16_t type, std::string_view name)
{
    // Both ends are checked, so a signal with both ends at `sub` matches through whichever end has
    // the type and name.
    for (SigconRec* sig : ConnectionsAt<SigconRec>(sub, type))
        for (const ConnEnd& end : sig->con)
            if (end.node == sub && end.type == type && end.name == name)
                return sig;
    return nullptr;
}

} // namespace

SigconRec* subclassInputSignal(SubclassRec* sub, std::string_view ioName)
{
    return sub ? signalAt(sub, END_SINP, ioName) : nullptr;
}

SigconRec* subclassOutputSignal(SubclassRec* sub, std::string_view ioName)
{
    return sub ? signalAt(sub, END_SOUT, ioName) : nullptr;
}

PortRec* findPort(ClassRec* cls, std::string_view name)
{
    if (!cls)
        return nullptr;
    for (PortRec* port : cls->ports)
        if (port->name == name)
            return port;
    return nullptr;
}

unsigned char bondCausalityFrom(const ConnectionRec* bond, int end)
{
    if (!bond)
        return CAUS_NONE;
    // End 0 sees the stored causality. Any other end sees it mirrored, E for F and user E for user
    // F; every other value gives CAUS_NONE.
    if (end == 0)
        return bond->caus;
    switch (bond->caus) {
    case CAUS_ECY: return CAUS_FCY;
    case CAUS_FCY: return CAUS_ECY;
    case CAUS_USER_E: return CAUS_USER_F;
    case CAUS_USER_F: return CAUS_USER_E;
    default: return CAUS_NONE;
    }
}

// ---------------------------------------------------------------------------
// Counts

int ttcount_ports(const ClassRec* cls) { return cls ? cls->ports.count() : 0; }

int ttcount_ios(const ClassRec* cls, int which)
{
    if (!cls)
        return 0;
    // `which` 3 counts inputs and 4 counts outputs; any other value gives 0.
    return which == 3 ? cls->inputs.count() : which == 4 ? cls->outputs.count() : 0;
}

int countSubclasses(const ClassRec* cls) { return cls && cls->graph ? cls->graph->subclasses.count() : 0; }
int countBonds(const ClassRec* cls) { return cls && cls->graph ? cls->graph->bonds.count() : 0; }
int countSigcons(const ClassRec* cls) { return cls && cls->graph ? cls->graph->sigcons.count() : 0; }

std::int64_t literalSize(const ExprNode* node)
{
    if (!node)
        return -1;
    // An integer literal gives its own value, whatever its sign.
    if (node->kind == TK_INTEGER)
        return node->intValue();
    if (node->kind == TK_UPTO) {
        const ExprNode* left = node->left();
        const ExprNode* right = node->right();
        // Computed in 64 bits, so the difference of two 32-bit bounds cannot overflow. For
        // example, 3:7 gives 5, while 7:5 gives -1, the same as an unknown size.
        if (left && right && left->kind == TK_INTEGER && right->kind == TK_INTEGER)
            return static_cast<std::int64_t>(right->intValue()) - left->intValue() + 1;
    }
    return -1;
}

std::int64_t elementCount(const ExprList& dim)
{
    // An empty dimension list gives 1. Any unknown or negative size makes the whole count 0.
    std::int64_t count = 1;
    for (const ExprNode* d : dim) {
        std::int64_t size = literalSize(d);
        count *= size < 0 ? 0 : size;
    }
    return count;
}

namespace {

/// The names of the model files equations were read from: few, whatever the run.
struct SourceFiles {
    // Number 0 is taken by the empty name, so 0 also serves as the answer when a file cannot be
    // numbered.
    std::vector<std::string> names{std::string()};
    std::unordered_map<std::string, std::uint16_t> numbers;
};

SourceFiles& sourceFiles()
{
    static SourceFiles files;
    return files;
}

} // namespace

std::uint16_t sourceFileNumber(const std::string& name)
{
    SourceFiles& files = sourceFiles();
    if (const auto it = files.numbers.find(name); it != files.numbers.end())
        return it->second;
    // Numbers run up to 65535; once the table holds that many names beyond the empty one, a new
    // name gets 0.
    if (files.names.size() > UINT16_MAX)
        return 0;
    const auto number = static_cast<std::uint16_t>(files.names.size());
    files.names.push_back(name);
    files.numbers.emplace(name, number);
    return number;
}

const std::string& sourceFileName(std::uint16_t number)
{
    const SourceFiles& files = sourceFiles();
    // A number never given returns the empty name.
    return number < files.names.size() ? files.names[number] : files.names.front();
}

KnownSizes knownSizes(const ExprList& dim)
{
    KnownSizes sizes;
    for (const ExprNode* d : dim) {
        const std::int64_t size = literalSize(d);
        // An integer literal counts as known whatever its value. A range counts as known only when
        // its size is not negative, and anything else is unknown.
        sizes.push_back(d && (d->kind == TK_INTEGER || size >= 0) ? std::optional<std::int64_t>(size) : std::nullopt);
    }
    return sizes;
}

Dimensions dimensionsOf(const VarRec& var)
{
    Dimensions d;
    int n = 0;
    for (const ExprNode* size : var.dim) {
        // An unknown size counts as 0. The first dimension gives rows and the second gives cols,
        // while `count` counts every dimension. For example, [3, 4] gives 3 rows, 4 cols and a
        // count of 2.
        std::int64_t value = literalSize(size);
        if (value < 0)
            value = 0;
        if (n == 0)
            d.rows = value;
        else if (n == 1)
            d.cols = value;
        ++n;
    }
    d.count = n;
    return d;
}

namespace {

/// The element of `literalElement`; with `rangesFromFirst`, a range of numbers selects its first.
std::int64_t elementOf(const ExprNode* ref, bool rangesFromFirst)
{
    if (!ref)
        return -1;
    // A reference that is not a name has no indices and gives element 0.
    if (!isNameKind(ref->kind))
        return 0; // no indices
    std::int64_t i = 1;
    std::int64_t j = 1;
    int n = 0;
    for (const ExprNode* index : ref->index()) {
        std::int64_t lo = 0, hi = 0;
        // With `rangesFromFirst`, a literal range such as 3:5 is read as its lower bound 3. Any
        // index that is still not an integer literal makes the result -1.
        if (rangesFromFirst && index && index->kind == TK_UPTO && literalBounds(index, lo, hi))
            index = index->left();
        if (!index || index->kind != TK_INTEGER)
            return -1;
        (n == 0 ? i : j) = index->intValue();
        ++n;
    }
    if (n == 0)
        return 0;
    const VarRec* var = ref->kind >= TK_PARAMETERNAME ? ref->var() : nullptr;
    // The element is zero-based and row-major. For example, x[2, 3] with 4 columns gives (2 - 1) *
    // 4 + (3 - 1) = 6, and a single index i gives i - 1. Columns come from the variable only for
    // kinds from TK_PARAMETERNAME on; any other reference uses 1.
    std::int64_t cols = var && n == 2 ? dimensionsOf(*var).cols : 1;
    return n == 2 ? (i - 1) * cols + (j - 1) : i - 1;
}

} // namespace

std::int64_t literalElement(const ExprNode* ref)
{
    // Any range index makes the result -1.
    return elementOf(ref, false);
}

std::int64_t firstLiteralElement(const ExprNode* ref)
{
    // Ranges select their first element, so x[2:4] gives the same element as x[2].
    return elementOf(ref, true);
}
