using System.Collections.Generic;

namespace Engine
{
    // The fields of a form POST, in the order they were added.
    public sealed class WebForm
    {
        internal readonly List<string> names = new List<string>();
        internal readonly List<string> values = new List<string>();

        public void AddField(string _name, string _value)
        {
            names.Add(_name);
            values.Add(_value ?? "");
        }
    }
}
