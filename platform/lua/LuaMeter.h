/* The meter the Lua library charges the work of its own instructions to, read by C (the library's
 * files include it through llimits.h, see cmake/Lua.cmake) and by C++ (platform/lua/LuaWork.h).
 *
 * Each place in the library whose work grows with what it is given (bytes of strings, values moved
 * on the stack, slots of tables walked or made, steps through a chain of metatables, objects the
 * collector marks and sweeps) charges it where it is done: luai_work(kind, amount) adds the amount
 * to the thread's tally of that kind and takes amount x rate ticks off what the thread may charge
 * before the host is told (dovkLuaWorkDue). A charge is two additions and a test, so that the
 * hottest paths (a call's arguments, a lookup's collisions) can afford one.
 *
 * The rates are in ticks, kLuaTicksPerUnit to a unit of a script's work budget, a unit being the
 * time of one plain instruction of the virtual machine (bench/ScriptWorkBench measures each kind's
 * time per unit and the table in game/script/Function.h gives the figures): a whole budget of any
 * one kind of work takes about the same time. */
#ifndef DOVK_PLATFORM_LUA_LUAMETER_H
#define DOVK_PLATFORM_LUA_LUAMETER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  DOVK_LUA_BYTES_COMPARED,   /* bytes of strings compared, measured or searched */
  DOVK_LUA_BYTES_HASHED,     /* bytes of strings hashed */
  DOVK_LUA_BYTES_COPIED,     /* bytes copied into a string being made or a buffer */
  DOVK_LUA_BYTES_CONVERTED,  /* bytes of numerals converted to numbers */
  DOVK_LUA_LIBRARY_CALLS,    /* calls of the C library on strings and numbers (a piece of a text
                                compared, a numeral converted), each besides the bytes it goes through */
  DOVK_LUA_NUMBER_TEXTS,     /* numbers written as text */
  DOVK_LUA_STRINGS,          /* short strings made: looked up in the string table, made anew when missing */
  DOVK_LUA_VALUES,           /* values the virtual machine copies or clears on a stack */
  DOVK_LUA_SLOTS_WALKED,     /* slots gone through to find one: empty slots passed by next, keys of a
                                table's collision chain, free slots searched, a function's locals */
  DOVK_LUA_ENTRIES_FOLLOWED, /* entries of lists followed and instructions of code gone through to
                              find one: call frames, open upvalues, the string table's chains, a
                              function's code searched for the name of a value */
  DOVK_LUA_SLOTS_MADE,       /* slots of a table's new array or hash part, of the string table or of a
                                stack, cleared, and the entries inserted into them anew */
  DOVK_LUA_META_STEPS,       /* steps through a chain of __index or __newindex tables, each a lookup of
                                the metamethod and of the key */
  DOVK_LUA_LENGTH_LOOKUPS,   /* keys looked up by a search for a table's length */
  DOVK_LUA_GC_MARKED,        /* values, slots and objects the collector goes through as it marks: the
                                objects it marks, with the slots of the tables, closures, prototypes
                                and stacks it traverses, the open upvalues it marks again, and the
                                slots of the weak tables it clears */
  DOVK_LUA_GC_SWEPT,         /* objects the collector looks at as it sweeps, freed or kept, and the
                                buckets of the string table */
  DOVK_LUA_WORK_KINDS
};

/* Ticks to a unit of a script's work budget. */
#define DOVK_LUA_TICKS_PER_UNIT 256

/* Each kind's ticks for one of its amount (bench/ScriptWorkBench, BM_LuaWorkKind). */
static const unsigned int dovkLuaWorkRates[DOVK_LUA_WORK_KINDS] = {
    /* bytes compared */ 8,
    /* bytes hashed */ 128,
    /* bytes copied */ 2,
    /* bytes converted */ 64,
    /* library calls */ 400,
    /* number texts */ 16384,
    /* strings */ 4096,
    /* values */ 56,
    /* slots walked */ 108,
    /* entries followed */ 440,
    /* slots made */ 1280,
    /* meta steps */ 960,
    /* length lookups */ 96,
    /* gc marked */ 320,
    /* gc swept */ 704,
};
/* The collector's rates (bench/CollectorBench): an amount marked takes 1 to 3 ns where the objects
 * lie in memory in the order they were made, and several times that where a script reached them
 * in a shuffled order (each a miss of the caches, as an instruction reaching it would be). An
 * object swept and kept, or a bucket, takes well under an instruction's time; one swept and freed
 * some twelve (strings freed by the hundred thousand several times that: the string table holds
 * them in no order of memory), most of which the charge for its block when it was made covers
 * (kScriptWorkPerBlock in game/script/Function.h): the rate is what garbage costs beyond it, which
 * keeps a whole budget of small tables made and dropped at the time of one of plain instructions
 * (bench/ScriptWorkBench, BM_WholeBudgetSmallBlocks). */

typedef struct DovkLuaMeter {
  /* Ticks the thread may charge before the host is told; below zero, dovkLuaWorkDue runs. */
  long long left;
  /* Set while the code the host runs is being stopped: a loop that a stopped code may leave early
     with an answer that means nothing (a comparison of texts of many pieces) does. */
  int stopping;
  /* The amounts charged by the thread, by kind, ever. */
  unsigned long long told[DOVK_LUA_WORK_KINDS];
} DovkLuaMeter;

#ifdef __cplusplus
extern thread_local DovkLuaMeter dovkLuaMeter;
#else
extern _Thread_local DovkLuaMeter dovkLuaMeter;
#endif

/* The bytes a comparison of two texts of n bytes each goes through: up to the first byte that
 * differs, within a factor of two, or all n when they are equal. */
size_t dovkLuaComparedBytes(const void* a, const void* b, size_t n);

/* Tells the host the ticks charged since it was last told, and takes from it what may be charged
 * next (platform/lua/LuaWork.cpp). */
void dovkLuaWorkDue(void);

#define luai_work(kind, amount)                                                                                      \
  ((void)(dovkLuaMeter.told[(kind)] += (unsigned long long)(amount)),                                                \
   ((dovkLuaMeter.left -= (long long)((unsigned long long)(amount)*dovkLuaWorkRates[(kind)])) < 0 ? dovkLuaWorkDue() \
                                                                                                  : (void)0))

#define luai_workstopping() (dovkLuaMeter.stopping != 0)

#ifdef __cplusplus
}
#endif

#endif
