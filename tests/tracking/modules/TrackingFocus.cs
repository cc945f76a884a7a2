using System;
using Engine;

namespace TrackingFocus
{
    // Entry type of the test experience "TrackingFocus": counts the reticle reports.
    public static class Main
    {
        public static int Reports;
        public static string Last = "";

        public static void OnLoad() { Reports = 0; Last = ""; }
        public static void InitMonoScripts() {}
        public static void OnFocusSlamStateChange(bool _focused, bool _needToHide, Vector3 _hitPoint, Quaternion _rotation)
        {
            Reports++;
            Last = _focused + "," + _needToHide;
        }
        public static string TakeReports() { string taken = Reports + ":" + Last; Reports = 0; Last = ""; return taken; }
    }
}
