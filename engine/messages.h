#pragma once
// The numbered messages the run driver shows, by the numbers of the program's
// one set (the engine has no Qt, so it keeps its own copy of these few; a test
// of the set compares them text for text). UTF-8; "%s" is filled by the driver.

namespace kv::engine {

struct EngineMessage
{
    int number;
    const char *text;
};

inline constexpr EngineMessage kEngineMessages[] = {
    {65062, "Действительно прервать разложение?"},
    {65121, "Осталось неразложено деталей: "},
    {65122, "Неразложенные детали базы "},
    {65152, "ВНИМАНИЕ!\r\rРазложены не все детали!\rСоздать базу неразложенных деталей?"},
    {65182, "Разложение невозможно!\r\rТекущая база не содержит деталей из материала <%s>."},
    {65183, "Разложение деталей материала <%s> невозможно!\r\rРазмер одной или более деталей больше размера листа."},
};

constexpr const char *FindEngineMessage(int number)
{
    for (const EngineMessage &e : kEngineMessages)
        if (e.number == number) return e.text;
    return nullptr;
}

// The text of a number of the table; a number it lacks does not compile.
template <int N>
constexpr const char *EngineMsg()
{
    static_assert(FindEngineMessage(N) != nullptr, "no engine message with this number");
    return FindEngineMessage(N);
}

}   // namespace kv::engine
