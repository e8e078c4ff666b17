#pragma once

namespace quor
{

/** The base of widgets that can be assigned to a script component in learn mode: the owning
    widget says with `learnable` whether it takes part. Message thread only. */
class Learnable
{
public:
    virtual ~Learnable() = default;

    bool learnable = false;
};

} // namespace quor
