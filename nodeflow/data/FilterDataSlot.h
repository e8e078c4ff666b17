#pragma once

#include "nodeflow/data/NodeDataBase.h"
#include "tools/complex_data/FilterDataObject.h"

namespace nodeflow
{
namespace data
{

/** The data slot of filter nodes: while it holds a view of filter data it is one
    of that data's coefficient providers, so the response editors can draw it.

    setExternalData runs on the message thread while the node is built or its data
    changes; sendFilterUpdate may run on any thread, the audio thread included.
*/
struct filter_base : public base,
                     public quor::FilterDataObject::Broadcaster
{
    ~filter_base() override;

    /** Withdraws from the current filter data, keeps the view and registers with
        the new view's filter data (each step skipped without filter data). */
    void setExternalData (const sigex::ExternalData& data, int index) override;

    /** Tells the filter data's editors that this filter's coefficients changed:
        posts this slot's position among the providers as the display index. */
    void sendFilterUpdate() noexcept;

protected:
    quor::FilterDataObject* getFilterData() const noexcept;
};

/** The filter slot that listens to its filter data and reports a response
    computed by its owner: providesCoefficients() is true, and the coefficient
    query hands out the owner's response function and context. */
struct filterT : public filter_base,
                 public quor::ComplexDataUIUpdaterBase::EventListener
{
    ~filterT() override;

    void setExternalData (const sigex::ExternalData& data, int index) override;

    bool providesCoefficients() const override { return true; }

    /** No biquad coefficients; the owner's custom response and its context. */
    quor::FilterDataObject::CoefficientSet getApproximateCoefficients() const override;

    /** The events of the filter data are not needed here. */
    void onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType, juce::var) override {}

    // Kept for the owner, handed out with every coefficient query.
    void* customContext = nullptr;
    quor::FilterDataObject::CustomResponseFunction customResponse = nullptr;
};

} // namespace data
} // namespace nodeflow
