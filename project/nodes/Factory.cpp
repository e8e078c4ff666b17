/*
 * Registers the clipper as the project's one compiled node and gives the framework a creator
 * function through which it can obtain this factory.
 */
#include "project/nodes/Factory.h"

#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/nodes/InterpretedNode.h"

namespace project
{

Factory::Factory()
{
    using Clipper = orvo_clip_dsp<1>;
    // The braces zero the array, so data types other than display buffers are declared with a
    // count of 0.
    std::array<int, sigex::ExternalData::numDataTypes> counts {};
    counts[(size_t) sigex::ExternalData::DataType::DisplayBuffer] = Clipper::numDisplaySlots;
    registerNodeType<Clipper, nodeflow::wrap::illegal_poly<Clipper>> (clipperId, counts, false);
}

nodeflow::dll::FactoryBase* Factory::create()
{
    return new Factory();
}

void Factory::registerWithFrontendHost()
{
    quor::FrontendHostFactory::setProjectFactoryCreator (&Factory::create);
    nodeflow::registerCompiledNodeHostBuilder();
}

} // namespace project
