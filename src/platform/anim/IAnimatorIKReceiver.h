#pragma once
// anim::IAnimatorIKReceiver: a component of an animated object that hears the animator's
// inverse-kinematics pass. OnAnimatorIK(layer) runs after that layer's pose is applied and
// before its goals are solved, so goals set here act in the same frame. Main thread.
namespace anim {

class IAnimatorIKReceiver {
public:
    virtual void OnAnimatorIK(int _layer) = 0;

protected:
    ~IAnimatorIKReceiver() = default;
};

} // namespace anim
