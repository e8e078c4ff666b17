// Inline functions: fixed parameters, locals that keep their names, and nested calls of
// the same function that keep the enclosing call's parameters and locals.
inline function scale(value, factor)
{
    local result = value * factor;
    return result;
}

print(scale(3, 4), scale(scale(1, 2), 5));

inline function factorial(n)
{
    if (n <= 1)
        return 1;

    return n * factorial(n - 1);
}

print(factorial(6));

inline function sumDown(n)
{
    local here = n;

    if (n > 0)
        sumDown(n - 1);

    return here + n;
}

print(sumDown(3));

namespace Shapes
{
    inline function area(w, h)
    {
        return w * h;
    }
}

print(Shapes.area(3, 7));

inline function half(x, index, array)
{
    return x / 2;
}

print([2, 4, 8].map(half));

inline function nothing(a)
{
    local b = a;
}

print(typeof(nothing(1)), typeof(half));
