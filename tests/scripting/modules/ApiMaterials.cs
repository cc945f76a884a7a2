using System;
using Engine;
using TesselModule.Runtime.Cores.API;

namespace ApiTests
{
    // GetMaterials as a script sees it: instance ids and names, and a renderer kept past its end.
    public static partial class Main
    {
        static MeshRenderer keptRenderer;

        // "<count>:<id>=<name>,..." of the object's mesh renderer.
        public static string MaterialsOf(string _object)
        {
            MeshRenderer renderer = SceneObject.Find(_object).GetComponent<MeshRenderer>();
            Material[] materials = Tessel.GetMaterials(renderer);
            string text = materials.Length + ":";
            for (int i = 0; i < materials.Length; ++i)
                text += (i > 0 ? "," : "") + materials[i].GetInstanceID() + "=" + materials[i].name;
            return text;
        }

        // True when two calls give equal handles (one instance per slot, not a new copy each time).
        public static string MaterialsAreStable(string _object)
        {
            MeshRenderer renderer = SceneObject.Find(_object).GetComponent<MeshRenderer>();
            Material[] first = Tessel.GetMaterials(renderer), second = Tessel.GetMaterials(renderer);
            bool same = first.Length == second.Length;
            for (int i = 0; same && i < first.Length; ++i) same = first[i] == second[i];
            return same.ToString();
        }

        public static void KeepRenderer(string _object) { keptRenderer = SceneObject.Find(_object).GetComponent<MeshRenderer>(); }

        public static string MaterialsOfKeptRenderer()
        {
            try {
                return Tessel.GetMaterials(keptRenderer).Length.ToString();
            } catch (NullReferenceException) {
                return "NullReferenceException";
            }
        }
    }
}
