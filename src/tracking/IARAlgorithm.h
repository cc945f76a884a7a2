#pragma once
// IARAlgorithm<T>: what every tracking algorithm offers the factory. GetAlgorithm gives the
// component the algorithm drives (or the algorithm itself). Pause and resume fail with
// engine::NotImplementedError where an algorithm does not support them. Main thread only.
namespace TesselModule::Runtime::Cores::ARAlgorithm {

template <class T>
class IARAlgorithm {
public:
    virtual ~IARAlgorithm() = default;
    virtual void Initialize() = 0;
    virtual T* GetAlgorithm() = 0;
    virtual void PauseAlgorithm() = 0;
    virtual void ResumeAlgorithm() = 0;
    virtual void Dispose() = 0;
    virtual bool IsSupported() = 0;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
