using System.Runtime.CompilerServices;

namespace Engine
{
    // An engine callback handed to script code as a System.Action; calling it runs the
    // native callback registered under the id.
    internal sealed class NativeCallback
    {
        readonly long id;
        NativeCallback(long _id) { id = _id; }
        void Invoke() { InvokeNative(id); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InvokeNative(long _id);
        internal static System.Action Wrap(long _id) { return new NativeCallback(_id).Invoke; }
    }
}
