#include "codedriven/host_apps.h"

#include "com/error.h"
#include "com/object.h"
#include "office/office_iids.h"

namespace vrk {

// Receives Word's application events and hands WindowActivate to its owner while the owner
// lives; the host may keep the sink a little longer than the owner.
class TWordApplication::EventSink : public com::EventDispatch<EventSink> {
 public:
  explicit EventSink(TWordApplication* owner) noexcept : owner_(owner) {}
  void Forget() noexcept { owner_ = nullptr; }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    if (id != office::DISPID_WindowActivate) return S_OK;  // other application events are not followed
    if (params == nullptr) return E_POINTER;
    return com::Boundary([&] {
      if (owner_ == nullptr || !owner_->OnWindowActivate) return;
      // Arguments arrive last first: Doc is the last element.
      const UINT count = params->cArgs;
      const com::Dispatch document =
          count >= 1 ? com::Dispatch::TryFromVariant(com::Variant(params->rgvarg[count - 1]), IID_IDispatch) : com::Dispatch();
      const com::Dispatch window =
          count >= 2 ? com::Dispatch::TryFromVariant(com::Variant(params->rgvarg[count - 2]), IID_IDispatch) : com::Dispatch();
      const TWindowActivateEvent handler = owner_->OnWindowActivate;  // the handler may replace itself
      handler(document, window);
    });
  }

 private:
  void* QueryExtra(REFIID iid) noexcept override {
    return IsEqualIID(iid, office::IID_WordApplicationEvents) ? static_cast<IDispatch*>(this) : nullptr;
  }

  TWordApplication* owner_;
};

TWordApplication::TWordApplication(com::Dispatch application)
    : THostApplication(office::ohaWord, std::move(application)), sink_(com::Make<EventSink>(this)) {
  try {
    connection_ = com::Advise(dispatch().get(), office::IID_WordApplicationEvents, sink_->identity());
  } catch (const com::Error&) {
    // Without the connection the add-in simply does not follow window changes.
  }
}

TWordApplication::~TWordApplication() {
  sink_->Forget();
  connection_.reset();
}

}  // namespace vrk
