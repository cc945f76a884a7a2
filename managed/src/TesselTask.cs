using System;
using System.Runtime.CompilerServices;

namespace TesselModule.Runtime.Cores.API
{
    // The result of a load that scripts await ("var tex = await Tessel.LoadTexture(name);").
    // The native side completes it on the main thread, and the continuations run there at
    // once, so the code after an await stays on the main thread. A failed load rethrows its
    // error from the await (or from Result).
    public sealed class TesselTask<T>
    {
        T result;
        Exception error;
        bool completed;
        Action continuations;

        internal TesselTask() { }

        public bool IsCompleted { get { return completed; } }
        public bool IsFaulted { get { return completed && error != null; } }
        public Exception Exception { get { return error; } }

        public T Result
        {
            get
            {
                if (!completed) throw new InvalidOperationException("the task has not completed");
                if (error != null) throw error;
                return result;
            }
        }

        public TesselTaskAwaiter<T> GetAwaiter() { return new TesselTaskAwaiter<T>(this); }

        internal void OnCompleted(Action _continuation)
        {
            if (completed) { _continuation(); return; }
            continuations += _continuation;
        }

        internal void Complete(T _result, Exception _error)
        {
            if (completed) return;
            result = _result;
            error = _error;
            completed = true;
            Action pending = continuations;
            continuations = null;
            if (pending != null) pending();
        }
    }

    public struct TesselTaskAwaiter<T> : INotifyCompletion
    {
        readonly TesselTask<T> task;

        internal TesselTaskAwaiter(TesselTask<T> _task) { task = _task; }

        public bool IsCompleted { get { return task.IsCompleted; } }
        public void OnCompleted(Action _continuation) { task.OnCompleted(_continuation); }
        public T GetResult() { return task.Result; }
    }
}
